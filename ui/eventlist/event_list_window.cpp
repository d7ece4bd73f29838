/*
 * Wraps the event list in a document window and connects it to the frame, the playing engine and
 * the song's edit operations. Commands enter through HandleCommand, which works on the current row
 * or the selection, often after a dialog fills buffer_, insertType_, searchType_ or group_. The
 * song functions make the change, and the view is brought up to date through Receive as the song
 * sends its notices. The dialog members persist between commands, so a later dialog starts from
 * the earlier choice.
 */
#include "ui/eventlist/event_list_window.h"

#include <QStyle>

#include "config/settings_file.h"
#include "patches/patch_names.h"
#include "song/host.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "trackops/event_commands.h"
#include "transport/engine_binding.h"
#include "transport/transport.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/eventlist/event_dialogs.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/help_window.h"
#include "ui/frame/message_box.h"
#include "ui/trackops/section_clipboard.h"

namespace cx::ui {

namespace {

// The ids from 917 to 930 have no gaps, which lets Serves test them as one range.
enum : int {
    kCmdKeyFirst = 917,  // Up ... Shift+PageDown
    kCmdKeyLast = 928,
    kCmdSpace = 929,
    kCmdAddMode = 930,
    kEventListContext = 194,
};

}  // namespace

// Maps keys to command ids. The ids 917 to 928 must keep the order of the switch in
// EventListView::MoveByKey, where End comes before Home and the Shift versions follow six higher.
std::vector<Accelerator> EventListAccelerators() {
    using K = QKeySequence;
    std::vector<Accelerator> keys = {
        {K(Qt::Key_Return), CmdEventEdit},
        {K(Qt::Key_Enter), CmdEventEdit},
        {K(Qt::Key_Delete), CmdEventDelete},
        {K(Qt::Key_Insert), CmdEventInsert},
        {K(Qt::CTRL | Qt::Key_D), CmdDuration},
        {K(Qt::CTRL | Qt::Key_H), CmdChord},
        // Backspace is the character Ctrl+H makes.
        {K(Qt::Key_Backspace), CmdChord},
        {K(Qt::CTRL | Qt::Key_F), CmdSearchNext},
        {K(Qt::CTRL | Qt::Key_P), CmdSearchPrevious},
        {K(Qt::CTRL | Qt::Key_T), CmdTriplet},
        {K(Qt::CTRL | Qt::Key_1), 131},
        {K(Qt::CTRL | Qt::Key_2), 132},
        {K(Qt::CTRL | Qt::Key_3), 133},
        {K(Qt::CTRL | Qt::Key_4), 134},
        {K(Qt::CTRL | Qt::Key_5), 135},
        {K(Qt::CTRL | Qt::Key_6), 136},
        {K(Qt::CTRL | Qt::Key_7), 137},
        {K(Qt::Key_F2), CmdSelect},
        {K(Qt::Key_Up), 917},
        {K(Qt::Key_Down), 918},
        {K(Qt::Key_End), 919},
        {K(Qt::Key_Home), 920},
        {K(Qt::Key_PageUp), 921},
        {K(Qt::Key_PageDown), 922},
        {K(Qt::SHIFT | Qt::Key_Up), 923},
        {K(Qt::SHIFT | Qt::Key_Down), 924},
        {K(Qt::SHIFT | Qt::Key_End), 925},
        {K(Qt::SHIFT | Qt::Key_Home), 926},
        {K(Qt::SHIFT | Qt::Key_PageUp), 927},
        {K(Qt::SHIFT | Qt::Key_PageDown), 928},
        {K(Qt::Key_Space), kCmdSpace},
        {K(Qt::SHIFT | Qt::Key_F8), kCmdAddMode},
    };
    for (const Accelerator& key : UndoAndClipboardKeys()) keys.push_back(key);
    for (const Accelerator& key : DottedKeys()) keys.push_back(key);
    return keys;
}

// Creates the view and hands it its hooks. They capture this window and read the frame and the
// options at each call, so a changed option or song state needs no reconnecting.
CXEventList::CXEventList(CXFrame& frame, const ChildSpec& spec)
    : CXMdiChild(spec, nullptr), frame_(frame), patches_(&frame.PatchNames()) {
    view_ = new EventListView(frame.CurrentSong());
    setWidget(view_);
    view_->SetPatchNames(*patches_);
    view_->songPlaying = [this] { return frame_.SongPlaying(); };
    view_->patchBase = [] { return static_cast<int>(ProgramOptions().patchBse); };
    view_->noteNames = [this] { return EditorNoteNames(frame_.CurrentSong(), ProgramOptions()); };
    view_->runCommand = [this](int id) { frame_.Command(id); };
    // The soundEvent called inside is the window's own hook, which ConnectTransport sets below;
    // the view's hook of the same name passes an event on when the sound option is on.
    view_->soundEvent = [this](uint32_t index) {
        if (ProgramOptions().soundIt && soundEvent) soundEvent(index);
    };
    ConnectTransport();
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    // The preferred size is that of the rows alone, so a frame on both sides and one caption are
    // added: a border of 4 and a caption of 20 make the window 8 wider and 28 higher.
    resize(view_->PreferredSize() + QSize(2 * border, 2 * border + caption));
}

// The hooks reach the engine through the frame's engine, looked up at each use.
void CXEventList::ConnectTransport() {
    const auto transport = [this] { return frame_.Engine().Player(); };
    soundEvent = [this, transport](uint32_t index) {
        const Track& track = frame_.CurrentSong().Current();
        // The player may be absent, and the index is checked against the track as it is now before
        // the event is read.
        if (cx::Transport* t = transport(); t && index < track.noteCount)
            t->AuditionEvent(track.noteData()[index]);
    };
    engineIndex = [transport]() -> std::optional<int64_t> {
        cx::Transport* t = transport();
        // A missing player counts as -1, and a negative index becomes no value, which makes
        // Receive leave the row as ResetForTrack put it.
        const int32_t index = t ? t->CurrentTrackEventIndex() : -1;
        if (index < 0) return std::nullopt;
        return index;
    };
    mciTest = [this](const std::string& command) -> std::string {
        const EngineApi* engine = frame_.Engine().Api();
        // Only a window without a program around it lacks the engine: nothing to say then.
        if (!engine) return {};
        // A result of 1 is success and gives an empty text; otherwise the engine's last error is
        // what the dialog gets.
        if (engine->MciCommand(command.c_str(), nullptr, 0) == 1) return {};
        return engine->LastErrorText();
    };
    listenWave = [transport](int wave) {
        if (cx::Transport* t = transport()) t->ListenWave(wave);
    };
}

CXMdiChild* MakeEventList(CXFrame& frame, const ChildSpec& spec) {
    return new CXEventList(frame, spec);
}

// Just the address is kept, so the source must live as long as it is in use here. The window's
// pointer goes to the edit dialog and the view's to the rows, so both have to change together.
void CXEventList::SetPatchNames(const PatchNameSource& patches) {
    patches_ = &patches;
    view_->SetPatchNames(patches);
    view_->viewport()->update();
}

// Decides whether HandleCommand takes a command at all; a new command must be admitted here as
// well as in the switch.
bool CXEventList::Serves(int command) const {
    return IsEventCommand(command) || command == CmdCut || command == CmdCopy ||
           command == CmdPaste || command == CmdSetFrom || command == CmdSetTo ||
           (command >= kCmdKeyFirst && command <= kCmdAddMode);
}

// A set runDialog hook takes the place of the modal loop. Callers treat false as cancelled and
// give up without changing the song.
bool CXEventList::Run(QDialog& dialog) {
    if (runDialog) return runDialog(dialog);
    return dialog.exec() == QDialog::Accepted;
}

bool CXEventList::OneSelected() const {
    return SelectionCount(frame_.CurrentSong()) == 1;
}

bool CXEventList::HandleCommand(int command, intptr_t) {
    if (!Serves(command)) return false;
    Song& song = frame_.CurrentSong();
    Settings& options = ProgramOptions();
    const bool playing = frame_.SongPlaying();
    const bool keptWhilePlaying =
        command == CmdDotted || command == CmdTriplet || command == kCmdSpace;
    // During playback other commands are swallowed: true is returned though nothing is done.
    // Dotted and triplet merely switch an option, and Space must get through because it can stop
    // the playback.
    if (playing && !keptWhilePlaying) return true;
    switch (command) {
        case CmdCut:
        case CmdCopy:
            CopySelected(command == CmdCut);
            break;
        case CmdPaste:
            PasteSelectionCommand(song, this, runDialog);
            break;
        case CmdEventEdit:
            // One selected event opens its own dialog, several open the group dialog, and none
            // does nothing.
            if (SelectionCount(song) == 1)
                EditCurrent();
            else if (SelectionCount(song) > 1)
                GroupEditSelected();
            break;
        case CmdEventInsert:
            InsertAtCurrent();
            break;
        case CmdEventDelete:
            DeleteSelected();
            break;
        case CmdDuration:
            // A length of 0 tells Duration to ask the user for one.
            if (OneSelected()) Duration(0);
            break;
        case CmdRest:
            if (OneSelected()) Rest();
            break;
        case CmdChord:
            ChordSelected(song);
            break;
        case CmdSearch:
        case CmdSearchNext:
        case CmdSearchPrevious:
            Search(command);
            break;
        case CmdDotted:
            // Changes just the option, which applies to the note length commands given afterwards;
            // the settings are marked as needing to be saved.
            options.dotted = options.dotted ? 0 : 1;
            SettingsDirty() = true;
            break;
        case CmdTriplet:
            options.triplet = options.triplet ? 0 : 1;
            SettingsDirty() = true;
            break;
        case CmdSetFrom:
        case CmdSetTo:
            SetFromTo(command == CmdSetFrom);
            break;
        case kCmdSpace:
            view_->Space();
            break;
        case kCmdAddMode:
            view_->ToggleAddMode();
            break;
        default:
            // The distance from CmdWholeNote is the power of two of the note's fraction: two ids
            // further gives 1 << 2 = 4, a quarter note. The ids must therefore stay consecutive,
            // from whole to sixty-fourth.
            if (command >= CmdWholeNote && command <= CmdSixtyFourthNote) {
                if (OneSelected())
                    Duration(NoteLengthTicks(song.ticksPerBeat, 1u << (command - CmdWholeNote),
                                             options.dotted != 0, options.triplet != 0));
            } else if (command >= kCmdKeyFirst && command <= kCmdKeyLast) {
                view_->MoveByKey(command);
            }
            break;
    }
    // Reached by each command that was let through, even if it found nothing to act on, but not by
    // those swallowed during playback.
    frame_.SetCommandContext(kEventListContext);
    return true;
}

void CXEventList::Receive(const SongChange& change) {
    const int64_t index = change.events.first;
    switch (change.kind) {
        case ChangeKind::CurrentTrack:
        case ChangeKind::SongChanged:
            // The reset comes first, since it drops the old track's playback place and sets the
            // new scroll range. The row then comes from the engine during playback, or else from
            // the remembered song position, which scrolls the list without changing the selection.
            view_->ResetForTrack();
            if (frame_.SongPlaying() && engineIndex) {
                if (const std::optional<int64_t> reached = engineIndex())
                    view_->PlayProgress(*reached, ProgramOptions().useBank != 0);
            } else {
                view_->Position(view_->LastPosition(), false);
            }
            break;
        case ChangeKind::EventsChanged:
            view_->EventsChanged(change.events.onlyFirst, index);
            break;
        case ChangeKind::EventDeleted:
            view_->EventDeleted();
            break;
        case ChangeKind::EventInserted:
            view_->EventInserted(index);
            break;
        case ChangeKind::PlayProgress:
            // For this kind of notice the time field carries the engine's event index, not a song
            // time.
            view_->PlayProgress(change.time, ProgramOptions().useBank != 0);
            break;
        case ChangeKind::CurrentEvent:
            // Messages stay off, as the notice has already been sent and must not be sent again.
            view_->SetCurrent(index, false);
            break;
        case ChangeKind::Position:
            view_->Position(change.time, change.select);
            break;
        case ChangeKind::EventSelection:
            view_->RepaintEvent(index);
            break;
        case ChangeKind::RedrawAll:
            view_->viewport()->update();
            break;
        default:
            break;
    }
    // Done after the switch, when the view has taken in the new event count; SetCurrent would
    // otherwise judge the row by the old scroll range.
    if (change.IsEventEdit() && change.currentEvent >= 0)
        view_->SetCurrent(change.currentEvent, false);
}

// ---- the edits

void CXEventList::EditCurrent() {
    Song& song = frame_.CurrentSong();
    const int64_t index = Current();
    if (index < 0 || index >= view_->EventCount()) return;
    const Event& event = song.Current().noteData()[index];
    if (!HasEditDialog(event.status)) return;
    // The dialog works from a copy, so cancelling leaves the track as it was. The long data starts
    // out empty, which also removes what an earlier edit left in the buffer.
    buffer_ = EditedEvent{event, std::nullopt};
    if (!RunEditDialog(false)) return;
    ChangeEvent(song, static_cast<uint32_t>(index), buffer_, ProgramOptions().relStart != 0);
}

// Takes its starting values from buffer_ and puts the accepted result back there. On false the
// caller must not use the buffer for a change.
bool CXEventList::RunEditDialog(bool insert) {
    Song& song = frame_.CurrentSong();
    CXEventDialog::Setup setup{&song,
                               song.currentTrack,
                               patches_,
                               static_cast<int>(ProgramOptions().patchBse),
                               insert,
                               ProgramOptions().relStart != 0,
                               EditorNoteNames(song, ProgramOptions())};
    CXEventDialog dialog(setup, buffer_, this);
    // The upper four bits of the status byte choose the help page: status 0x90 gives 1200 + 9 =
    // 1209.
    const int context = 1200 + (buffer_.event.status >> 4);
    dialog.onHelp = [this, context] { frame_.Help().ShowContext(context); };
    dialog.mciTest = mciTest;
    dialog.listenWave = listenWave;
    if (!Run(dialog)) return false;
    // An insert has the check box disabled and leaves the option alone.
    if (!insert) ProgramOptions().relStart = dialog.ShiftFollowing() ? 1 : 0;
    buffer_ = dialog.Result();
    return true;
}

void CXEventList::InsertAtCurrent() {
    Song& song = frame_.CurrentSong();
    // Room is made before the pointer to the source event is taken, so that pointer refers to the
    // track's storage as it is after this call.
    if (!MakeRoomForEvent(song)) {
        ShowInfo(kMsgNoRoomForAnotherEvent);
        return;
    }
    const Track& track = song.Current();
    bool midi = false;
    // The first track alone is searched for channel or system exclusive events, and the search
    // stops at the first one. The type dialog is told the result; for other tracks it stays false.
    if (song.currentTrack == 0)
        for (uint32_t i = 0; i < track.noteCount && !midi; ++i)
            midi = track.noteData()[i].IsChannelType() || track.noteData()[i].Type() == kTypeSysEx;
    CXEventTypeDialog types(false, insertType_, song.currentTrack == 0, midi, this);
    if (!Run(types)) return;
    // Remembered as soon as the type is chosen, so it is offered next time even if the edit dialog
    // that follows is cancelled.
    insertType_ = types.Type();
    const int64_t index = Current();
    // In an empty track the current row can still be 0, so it is checked against the count.
    // Without a source the new event gets a null pointer here and InsertNewEvent gets -1.
    const bool hasSource = index >= 0 && index < view_->EventCount();
    const Event* source = hasSource ? &track.noteData()[index] : nullptr;
    SetEventType(song, buffer_.event, insertType_, source);
    // The buffer is shared with EditCurrent and may still hold long data from an earlier event,
    // which must not end up in the new one.
    buffer_.longData.reset();
    if (!RunEditDialog(true)) return;
    InsertNewEvent(song, buffer_, hasSource ? index : -1);
}

void CXEventList::DeleteSelected() {
    Song& song = frame_.CurrentSong();
    if (SelectionCount(song) == 0) return;
    DeleteSelectedEvents(song);
    // The track is shorter now, so the row is limited to the new last event: with ten events, row
    // 9 current and two deleted, row 7 is selected. An emptied track gives -1 and selects nothing.
    const int64_t current = std::min(Current(), view_->EventCount() - 1);
    if (current >= 0) view_->SelectOnly(current, false);
}

void CXEventList::CopySelected(bool cut) {
    Song& song = frame_.CurrentSong();
    if (SelectionCount(song) == 0) return;
    // Cutting deletes only after the copy has succeeded, so a failed copy loses no events.
    if (CopySelectionToSystem(song, false).Failed() || !cut) return;
    // The editors' own delete keeps the current row where it was.
    DeleteSelectedEvents(song);
}

// Sets the length in ticks of the note in the current row; rows that hold another type of event
// are left alone.
void CXEventList::Duration(uint32_t length) {
    Song& song = frame_.CurrentSong();
    const int64_t index = Current();
    if (index < 0 || index >= view_->EventCount()) return;
    const Event& note = song.Current().noteData()[index];
    if (note.Type() != kTypeNote) return;
    if (length == 0) {
        // The dialog starts one tick above the stored value: a stored 95 is offered as 96.
        CXLengthDialog dialog(song, false, note.value + 1, this);
        if (!Run(dialog)) return;
        length = dialog.Ticks();
    }
    SetNoteDuration(song, static_cast<uint32_t>(index), length);
}

void CXEventList::Rest() {
    Song& song = frame_.CurrentSong();
    const int64_t index = Current();
    if (index < 0 || index >= view_->EventCount()) return;
    // Starts from the rest already in front of the event. The true tells the dialog that it asks
    // for a rest, where Duration passes false.
    CXLengthDialog dialog(song, true, RestBefore(song, static_cast<uint32_t>(index)), this);
    if (!Run(dialog)) return;
    InsertRest(song, static_cast<uint32_t>(index), dialog.Ticks());
}

void CXEventList::Search(int command) {
    Song& song = frame_.CurrentSong();
    // CmdSearch asks for a type first; the next and previous commands go on with the type chosen
    // last.
    if (command == CmdSearch) {
        CXEventTypeDialog types(true, searchType_, false, true, this);
        if (!Run(types)) return;
        searchType_ = types.Type();
    }
    const int64_t current = std::max<int64_t>(Current(), 0);
    // Has to come before the search, because the current row was raised to 0 and an empty track
    // has no event there.
    if (view_->EventCount() == 0) {
        ShowInfo(kMsgNotFound);
        return;
    }
    // CmdSearch and CmdSearchNext both look forward; CmdSearchPrevious looks back.
    const uint32_t found = SearchEventType(song, static_cast<uint32_t>(current), searchType_,
                                           command != CmdSearchPrevious);
    if (found == current) return;
    // The row is selected silently and the notice sent separately, so other listeners learn of the
    // new current event without the found event being sounded.
    view_->SelectOnly(found, false);
    Notify(frame_.CurrentSong(), SongChange::ForEvent(ChangeKind::CurrentEvent,
                                                      frame_.CurrentSong().currentTrack, found));
}

void CXEventList::GroupEditSelected() {
    Song& song = frame_.CurrentSong();
    const Track& track = song.Current();
    // HandleCommand comes here with more than one event selected, so there is a first one to read
    // the time from.
    const uint32_t first = FirstSelected(song);
    // The track's channel is passed on in the two modes tested here; in other modes -1 stands for
    // no such channel.
    const int channel =
        track.channelMode == kOneChannel || track.channelMode == kUserChannel ? track.channel : -1;
    CXGroupEditDialog dialog(song, track.noteData()[first].time, channel, group_, this);
    if (!Run(dialog)) return;
    group_ = dialog.Result();
    // group_ keeps the full answer for the next dialog, while the copy is what gets applied. A
    // first time equal to the present one is removed from the copy, so an untouched time is not
    // passed on as a change.
    GroupEdit applied = group_;
    if (applied.firstTime == track.noteData()[first].time) applied.firstTime.reset();
    ApplyGroupEdit(song, applied);
    view_->viewport()->update();
}

void CXEventList::SetFromTo(bool from) {
    Song& song = frame_.CurrentSong();
    const int64_t index = Current();
    if (index < 0 || index >= view_->EventCount()) return;
    const uint32_t time = song.Current().noteData()[index].time;
    if (from) {
        // Keeps the start from passing the end by moving the other limit along. With a range of
        // 100 to 400, setting From at 600 gives 600 to 600, and setting To at 50 gives 50 to 50.
        song.fromTime = time;
        if (song.toTime < time) song.toTime = time;
    } else {
        song.toTime = time;
        if (song.fromTime > time) song.fromTime = time;
    }
    // Sent after both limits are settled, so listeners never see a range with its ends reversed.
    Notify(frame_.CurrentSong(), SongChange::Of(ChangeKind::FromTo));
}

}  // namespace cx::ui
