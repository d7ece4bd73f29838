// Any bytes as a "Cantabrix Section" image on the clipboard: pasting it as a section and as a
// selection must neither crash nor read outside the image, and a refused image changes nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "song/clipboard.h"
#include "song/song.h"
#include "song/track_edit.h"
#include "trackops/section_commands.h"
#include "trackops/section_format.h"

namespace {

// A track of a few notes for the paste to open a gap in.
void FillTrack(cx::Song& song) {
    const cx::UndoBracket bracket(song, true);
    cx::ReserveNotes(song, 0, 4);
    cx::TrackEdit edit(song, 0);
    for (uint32_t i = 0; i < 3; ++i) edit.notes()[i] = cx::Event{i * 100, 0x90, 60, 100, 0, 50};
    song.tracks[0].noteCount = 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> image(data, data + size);
    const bool readable = cx::ReadSectionImage(image.data(), image.size()).has_value();
    for (const bool selection : {false, true}) {
        auto song = std::make_unique<cx::Song>();
        FillTrack(*song);
        const std::vector<cx::Event> before(song->tracks[0].noteData(),
                                            song->tracks[0].noteData() + 3);
        cx::Clipboard().Store(cx::RegisterClipboardFormat(cx::kFormatNameSection), image);
        const cx::OpReport report =
            selection ? cx::PasteSelection(*song, {0, false}, 1) : cx::PasteSection(*song, {0}, 1);
        if (!readable &&
            (!report.Failed() || song->tracks[0].noteCount != 3 ||
             std::memcmp(before.data(), song->tracks[0].noteData(), 3 * sizeof(cx::Event)) != 0))
            std::abort();
    }
    cx::Clipboard().Empty();
    return 0;
}
