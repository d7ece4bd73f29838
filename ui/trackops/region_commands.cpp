/*
 * Connects the region commands of the Track menu to their dialogs and to the operations in the
 * core. Attach registers a handler for each command id, and the handler stops early when no track
 * is selected. Otherwise the command opens its dialog on the kept values, passes it through
 * Confirmed, keeps the new values and runs the operation on the selected tracks. The kept
 * parameters are shared state: the region is common to all the commands, while the other values
 * are kept per operation.
 */
#include "ui/trackops/region_commands.h"

#include <vector>

#include "song/song.h"
#include "trackops/track_commands.h"
#include "trackops/value_ops.h"
#include "ui/app/commands.h"
#include "ui/frame/command_router.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/help_window.h"
#include "ui/trackops/channel_filter_dialogs.h"
#include "ui/trackops/timing_dialogs.h"
#include "ui/trackops/value_dialogs.h"

namespace cx::ui {

// The frame is the QObject parent and deletes this object, so nobody else may own it.
RegionCommands::RegionCommands(CXFrame& frame) : QObject(&frame), frame_(frame) {
    setObjectName(QStringLiteral("RegionCommands"));
    Attach();
}

// Can be called repeatedly: a second call finds the frame's existing child. Another object would
// register the same ids again and start with its own kept values.
RegionCommands& AttachRegionCommands(CXFrame& frame) {
    if (auto* attached = frame.findChild<RegionCommands*>(QString(), Qt::FindDirectChildrenOnly))
        return *attached;
    return *new RegionCommands(frame);
}

void RegionCommands::Attach() {
    CommandRouter& router = frame_.Router();
    const struct {
        int id;
        void (RegionCommands::*run)();
    } kCommands[] = {
        {CmdQuantize, &RegionCommands::Quantize},
        {CmdSwing, &RegionCommands::Swing},
        {CmdHumanize, &RegionCommands::Humanize},
        {CmdTranspose, &RegionCommands::Transpose},
        {CmdTransform, &RegionCommands::Transform},
        {CmdChangeChannel, &RegionCommands::ChangeChannel},
        {CmdFilterChannel, &RegionCommands::FilterChannel},
        {CmdFilterEvents, &RegionCommands::FilterEvents},
    };
    // The member pointer is copied into the handler, because kCommands is gone once Attach
    // returns. The song is asked for at each run, not captured.
    for (const auto& command : kCommands) {
        // The router's handlers outlive no frame, and this object lives as long as the frame.
        router.Provide(command.id, [this, run = command.run](intptr_t) {
            // With no track selected there is nothing to work on, and no dialog is shown.
            if (TracksWithSelectedFlag(frame_.CurrentSong()).empty()) return;
            (this->*run)();
        });
    }
}

// Shows the dialog, by runDialog if one is set and otherwise by exec(). On OK it stores the
// region, which the commands then read from parameters; after Cancel nothing is kept. A region
// chosen in Quantize is therefore the one that Swing opens with next.
bool RegionCommands::Confirmed(CXRegionDialog& dialog) {
    dialog.onHelp = [this] { frame_.Help().ShowContext(frame_.CommandContext()); };
    const bool ok = runDialog ? runDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (ok) parameters.region = dialog.Region();
    return ok;
}

// The pattern of the commands below: the dialog lives on the stack, so its values are read after
// it closes but before it is destroyed.
void RegionCommands::Quantize() {
    Song& song = frame_.CurrentSong();
    CXQuantizeDialog dialog(song.ticksPerBeat, parameters.QuantizeOnOpen(song), parameters.region,
                            &frame_);
    if (!Confirmed(dialog)) return;
    const QuantizeParams p = dialog.Values();
    parameters.Keep(p);
    // The cx:: is needed, since the bare name would mean this member function. The selected tracks
    // are listed again after the dialog, so the operation gets the selection as it is now.
    cx::Quantize(song, TracksWithSelectedFlag(song), parameters.region, p);
}

void RegionCommands::Swing() {
    Song& song = frame_.CurrentSong();
    // The timebase goes in because the interval's range and the note value list both depend on it.
    CXSwingDialog dialog(song.ticksPerBeat, parameters.SwingOnOpen(song), parameters.region,
                         &frame_);
    if (!Confirmed(dialog)) return;
    const SwingParams p = dialog.Values();
    parameters.Keep(p);
    cx::Swing(song, TracksWithSelectedFlag(song), parameters.region, p);
}

void RegionCommands::Humanize() {
    Song& song = frame_.CurrentSong();
    CXHumanizeDialog dialog(song.ticksPerBeat, parameters.HumanizeOnOpen(song), parameters.region,
                            &frame_);
    if (!Confirmed(dialog)) return;
    const HumanizeParams p = dialog.Values();
    parameters.Keep(p);
    // The generator is a member, not a local: a new one for each command would start from 1 again.
    cx::Humanize(song, TracksWithSelectedFlag(song), parameters.region, p, random);
}

void RegionCommands::Transpose() {
    Song& song = frame_.CurrentSong();
    CXTransposeDialog dialog(parameters.TransposeOnOpen(song), parameters.region, &frame_);
    if (!Confirmed(dialog)) return;
    const TransposeParams p = dialog.Values();
    parameters.Keep(p);
    cx::Transpose(song, TracksWithSelectedFlag(song), parameters.region, p);
}

void RegionCommands::Transform() {
    Song& song = frame_.CurrentSong();
    // The opening values come from the kept ones alone, without the song; only the dialog needs
    // the song.
    CXTransformDialog dialog(song, parameters.TransformOnOpen(), parameters.region, &frame_);
    if (!Confirmed(dialog)) return;
    const TransformParams p = dialog.Values();
    parameters.Keep(p);
    cx::Transform(song, TracksWithSelectedFlag(song), parameters.region, p);
}

void RegionCommands::ChangeChannel() {
    Song& song = frame_.CurrentSong();
    CXChangeChannelDialog dialog(parameters.ChangeChannelOnOpen(), parameters.region, &frame_);
    if (!Confirmed(dialog)) return;
    const ChannelChoice p = dialog.Values();
    // Change Channel and Filter Channel share the ChannelChoice type, so an overloaded Keep could
    // not tell them apart; each has a function of its own.
    parameters.KeepChangeChannel(p);
    cx::ChangeChannel(song, TracksWithSelectedFlag(song), parameters.region, p);
}

void RegionCommands::FilterChannel() {
    Song& song = frame_.CurrentSong();
    CXFilterChannelDialog dialog(parameters.FilterChannelOnOpen(), parameters.region, &frame_);
    if (!Confirmed(dialog)) return;
    const ChannelChoice p = dialog.Values();
    parameters.KeepFilterChannel(p);
    // Only the two ends of the channel range are passed here, where ChangeChannel passes the whole
    // choice.
    cx::FilterChannel(song, TracksWithSelectedFlag(song), parameters.region, p.from, p.through);
}

void RegionCommands::FilterEvents() {
    Song& song = frame_.CurrentSong();
    CXFilterEventsDialog dialog(song, parameters.FilterEventsOnOpen(), parameters.region, &frame_);
    if (!Confirmed(dialog)) return;
    const FilterEventsParams p = dialog.Values();
    parameters.Keep(p);
    cx::FilterEvents(song, TracksWithSelectedFlag(song), parameters.region, p);
}

}  // namespace cx::ui
