/*
 * Connects track commands to the frame's router and runs their operations on the frame's current
 * song. A handler checks that there is a track to work on where its operation needs one, builds a
 * dialog on the stack, passes it to Confirmed, then reads the fields back and calls the operation.
 * Values worth keeping go into this object's public members or into the parameters held by the
 * region commands, and the next dialog opens on them. The object is a child of the frame and is
 * looked up there, so those values last as long as the frame does.
 */
#include "ui/trackops/layout_commands.h"

#include "patches/patch_names.h"
#include "song/host.h"
#include "song/song.h"
#include "trackops/track_commands.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/frame/command_router.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/help_window.h"
#include "ui/trackops/layout_dialogs.h"
#include "ui/trackops/overview_dialogs.h"
#include "ui/trackops/region_commands.h"

namespace cx::ui {

LayoutCommands::LayoutCommands(CXFrame& frame) : QObject(&frame), frame_(frame) {
    setObjectName(QStringLiteral("LayoutCommands"));
    Attach();
}

LayoutCommands& AttachLayoutCommands(CXFrame& frame) {
    // A second call gets the object already attached, so the kept values survive and the commands
    // are not provided twice.
    if (auto* attached = frame.findChild<LayoutCommands*>(QString(), Qt::FindDirectChildrenOnly))
        return *attached;
    return *new LayoutCommands(frame);
}

void LayoutCommands::Attach() {
    const struct {
        int id;
        void (LayoutCommands::*run)();
    } kCommands[] = {
        {CmdSplit, &LayoutCommands::Split},
        {CmdTrackMerge, &LayoutCommands::Merge},
        {CmdReplicate, &LayoutCommands::Replicate},
        {CmdClearSection, &LayoutCommands::ClearSection},
        {CmdControllerFill, &LayoutCommands::ControllerFill},
        {CmdSelect, &LayoutCommands::Select},
        {CmdAdjustments, &LayoutCommands::Adjustments},
        {CmdInformation, &LayoutCommands::Information},
    };
    // The stored function holds a raw this, so the object must outlive the router's use of it. The
    // router's argument is ignored.
    for (const auto& command : kCommands)
        frame_.Router().Provide(command.id,
                                [this, run = command.run](intptr_t) { (this->*run)(); });
}

// Help is hooked up here because the two dialog types share no base with an onHelp. The context is
// asked for when Help is pressed, not now. A runDialog that is set replaces exec and decides the
// result.
bool LayoutCommands::Confirmed(QDialog& dialog) {
    const auto help = [this] { frame_.Help().ShowContext(frame_.CommandContext()); };
    if (auto* op = qobject_cast<OpDialog*>(&dialog)) op->onHelp = help;
    if (auto* info = qobject_cast<CXTrackInfoDialog*>(&dialog)) info->onHelp = help;
    return runDialog ? runDialog(dialog) : dialog.exec() == QDialog::Accepted;
}

void LayoutCommands::Split() {
    Song& song = frame_.CurrentSong();
    if (song.currentTrack >= song.trackCount) return;
    CXSplitDialog dialog(song, song.currentTrack, splitKind, splitNote, &frame_);
    if (!Confirmed(dialog)) return;
    // Stored after OK, so Cancel leaves the previous choice in place.
    splitKind = dialog.Kind();
    splitNote = dialog.Note();
    SplitCurrentTrack(song, splitKind, static_cast<uint8_t>(splitNote), song.currentTrack);
}

void LayoutCommands::Merge() {
    Song& song = frame_.CurrentSong();
    CXMergeDialog dialog(song, &frame_);
    if (!Confirmed(dialog)) return;
    // The destination may equal trackCount, the row the dialog offers as a new track.
    MergeTracks(song, dialog.Sources(), dialog.Destination(), dialog.DeleteSources());
}

void LayoutCommands::Replicate() {
    Song& song = frame_.CurrentSong();
    const std::vector<int> tracks = TracksWithSelectedFlag(song);
    if (tracks.empty()) return;
    CXReplicateDialog dialog(song, replicateCopies, &frame_);
    if (!Confirmed(dialog)) return;
    const ReplicateParams p = dialog.Params();
    replicateCopies = p.copies;
    // Without cx:: the name would find this member function instead of the operation.
    cx::Replicate(song, tracks, AttachRegionCommands(frame_).parameters.region, p);
}

void LayoutCommands::ClearSection() {
    Song& song = frame_.CurrentSong();
    const std::vector<int> tracks = TracksWithSelectedFlag(song);
    if (tracks.empty()) return;
    CXClearSectionDialog dialog(song, &frame_);
    if (!Confirmed(dialog)) return;
    cx::ClearSection(song, tracks, dialog.From(), dialog.To());
}

void LayoutCommands::ControllerFill() {
    Song& song = frame_.CurrentSong();
    const int track = song.currentTrack;
    KeptParameters& kept = AttachRegionCommands(frame_).parameters;
    FillRamp opening = fill;
    // Control Change at first; then the kind last chosen here or in Transform.
    opening.kind = fillOpened_ ? kept.TransformOnOpen().kind : TransformKind::ControlChange;
    // Set before the dialog runs, so a cancelled first opening counts too.
    fillOpened_ = true;
    // The dialog uses the kind as a list index, so one ordered after SongTempo is replaced first.
    if (static_cast<int>(opening.kind) > static_cast<int>(TransformKind::SongTempo))
        opening.kind = TransformKind::ControlChange;
    opening.number = kept.controller;
    CXControllerFillDialog dialog(song, track, opening, &frame_);
    if (!Confirmed(dialog)) return;
    fill = dialog.Params();
    // Read again so that the kind changes and Transform's other values stay as they were.
    TransformParams transform = kept.TransformOnOpen();
    transform.kind = fill.kind;
    kept.Keep(transform);
    kept.controller = fill.number;
    cx::ControllerFill(song, track, fill);
}

void LayoutCommands::Select() {
    Song& song = frame_.CurrentSong();
    if (song.currentTrack >= song.trackCount) return;
    // The opening ranges depend on the song's ticks per beat, so they are set at first use rather
    // than in the constructor.
    if (!selectOpened_) ResetSelectRanges(select, song.ticksPerBeat);
    selectOpened_ = true;
    CXTrackSelectDialog dialog(song, select, &frame_);
    // The result is not tested: the settings are kept however the dialog closes.
    Confirmed(dialog);
    select = dialog.Params();
}

void LayoutCommands::Adjustments() {
    Song& song = frame_.CurrentSong();
    const std::vector<int> tracks = TracksWithSelectedFlag(song);
    if (tracks.empty()) return;
    CXAdjustmentsDialog dialog(song, AdjustmentsToShow(song, tracks), &frame_);
    if (!Confirmed(dialog)) return;
    if (dialog.Permanent())
        MakeAdjustmentsPermanent(song, tracks, dialog.Values());
    else
        SetAdjustments(song, tracks, dialog.Values());
}

void LayoutCommands::Information() {
    Song& song = frame_.CurrentSong();
    const int track = song.currentTrack;
    if (track >= song.trackCount) return;
    CXTrackInfoDialog dialog(
        track, TrackInformation(song, track, frame_.PatchNames(), ProgramOptions().patchBse),
        &frame_);
    Confirmed(dialog);
}

}  // namespace cx::ui
