/*
 * Wraps the core's section and selection commands so that they work through the system clipboard.
 * A copy runs in the core first and its image is then published; a paste first fetches the
 * system's image into the program clipboard and then runs in the core. The section commands also
 * notify the song's listeners, whether or not they succeeded, while the selection commands send no
 * such notice from here.
 */
#include "ui/trackops/section_clipboard.h"

#include <unistd.h>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "song/clipboard.h"
#include "song/host.h"
#include "song/song.h"
#include "trackops/track_structure.h"
#include "ui/trackops/overview_dialogs.h"

namespace cx::ui {

namespace {

ClipboardFormat SectionFormat() {
    return RegisterClipboardFormat(kFormatNameSection);
}

// After every Song View command the windows show the song again.
OpReport SongChanged(Song& song, const OpReport& report) {
    Notify(song, SongChange::Song(false));
    return report;
}

}  // namespace

uint16_t ProgramInstance() {
    // Two copies running at once have different process numbers; 0 is kept for none.
    const auto id = static_cast<uint16_t>(::getpid());
    // Only the low 16 bits of the process number are kept: 70000 gives 4464, and 65536 gives 0,
    // which becomes 1.
    return id == 0 ? 1 : id;
}

void PublishSection() {
    const std::vector<uint8_t>* image = Clipboard().Fetch(SectionFormat());
    // With no section to offer, the system clipboard keeps what it holds.
    if (image == nullptr) return;
    auto* data = new QMimeData;
    data->setData(kSectionMimeType, QByteArray(reinterpret_cast<const char*>(image->data()),
                                               static_cast<qsizetype>(image->size())));
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

bool FetchSection() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasFormat(kSectionMimeType)) {
        // Emptied only when it holds a section, so content of another format stays.
        if (Clipboard().Holds(SectionFormat())) Clipboard().Empty();
        return false;
    }
    const QByteArray bytes = data->data(kSectionMimeType);
    Clipboard().Store(SectionFormat(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return true;
}

bool SystemHoldsSection() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && data->hasFormat(kSectionMimeType);
}

OpReport CopySectionToSystem(Song& song, const std::vector<int>& tracks, bool cut) {
    const OpReport report = CopySection(song, tracks, cut, ProgramInstance());
    // A failed copy publishes nothing, so an earlier section stays on offer.
    if (!report.Failed()) PublishSection();
    return SongChanged(song, report);
}

OpReport PasteSectionFromSystem(Song& song, const std::vector<int>& tracks) {
    // The result can be ignored: without an image the program clipboard holds no section, and the
    // paste reports that itself.
    FetchSection();
    return SongChanged(song, PasteSection(song, tracks, ProgramInstance()));
}

OpReport ClearSectionOfTracks(Song& song, const std::vector<int>& tracks) {
    return SongChanged(song, ClearSection(song, tracks, song.fromTime, song.toTime));
}

OpReport RemoveSectionOfTracks(Song& song, const std::vector<int>& tracks) {
    return SongChanged(song, RemoveSection(song, tracks));
}

OpReport CopySelectionToSystem(Song& song, bool cut) {
    // Stops before either clipboard is touched, so an empty selection does not replace an earlier
    // copy.
    if (SelectionCount(song) == 0) return {};
    const OpReport report = CopySelection(song, cut, ProgramInstance());
    if (!report.Failed()) PublishSection();
    return report;
}

OpReport PasteSelectionFromSystem(Song& song, const PasteSelectionParams& params) {
    FetchSection();
    return PasteSelection(song, params, ProgramInstance());
}

OpReport PasteSelectionCommand(Song& song, QWidget* parent,
                               const std::function<bool(QDialog&)>& runDialog) {
    // Lasts as long as the program and is shared by all songs; it changes only on OK.
    static bool useTrackChannel = false;
    CXPasteDialog dialog(song, useTrackChannel, parent);
    const bool ok = runDialog ? runDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok) return {};
    // A box the track left disabled keeps the state it had.
    if (dialog.channel->isEnabled()) useTrackChannel = dialog.channel->isChecked();
    return PasteSelectionFromSystem(song, dialog.Params());
}

}  // namespace cx::ui
