// The Event List on a track of 1,000,000 events: the first page, a page down and a jump to the
// end (each a full repaint of the rows in sight; the p99 of 1,000 steps is reported), following
// playback one progress message at a time, and an insert and a delete near the start of the
// track, which shift the whole rest of it, through the same operations and messages as the
// window's commands.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QPixmap>

#include "song/song.h"
#include "song/track_edit.h"
#include "song/undo.h"
#include "trackops/event_commands.h"
#include "ui/app/commands.h"
#include "ui/bench/bench_support.h"
#include "ui/eventlist/event_list_window.h"
#include "ui/frame/frame_window.h"
#include "ui/tests/ui_test_support.h"

using namespace cx;
using namespace cx::ui;

namespace {

constexpr uint32_t kEvents = 1000000;

struct LongTrackProgram {
    LongTrackProgram() {
        ready = harness.Start();
        if (!ready) return;
        list = qobject_cast<CXEventList*>(harness.Frame().Child(EditorWindow::EventList));
        Song& song = harness.Frame().CurrentSong();
        {
            const UndoBracket bracket(song, true);
            ready = list != nullptr && ReserveNotes(song, 0, kEvents + 16) == 0;
            if (!ready) return;
            TrackEdit edit(song, 0);
            Event* notes = edit.notes();
            for (uint32_t i = 0; i < kEvents; ++i)
                notes[i] = i % 50 == 0
                               ? Event{i * 30, 0xB0, 7, 100, 0, 0}
                               : Event{i * 30, 0x90, static_cast<uint8_t>(36 + i % 48), 90, 0, 29};
            edit.track().noteCount = kEvents;
        }
        Notify(song, SongChange::Song(false));
        harness.Frame().ActivateChild(EditorWindow::EventList);
        list->showNormal();
    }
    EventListView& View() { return list->View(); }
    QPixmap Draw() { return View().viewport()->grab(); }

    testing::TestProgram harness;
    CXEventList* list = nullptr;
    bool ready = false;
};

LongTrackProgram* Ready(benchmark::State& state) {
    return bench::StartedOnce<LongTrackProgram>(
        state, "the program could not be started with the long track");
}

void BM_EventListFirstPage(benchmark::State& state) {
    LongTrackProgram* p = Ready(state);
    if (!p) return;
    bench::TimedSteps(state, [p] {
        p->list->Receive(SongChange::ForTrack(ChangeKind::CurrentTrack, 0));
        benchmark::DoNotOptimize(p->Draw());
    });
}
BENCHMARK(BM_EventListFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_EventListPageDown(benchmark::State& state) {
    LongTrackProgram* p = Ready(state);
    if (!p) return;
    p->View().MoveByKey(920);  // Home
    bench::TimedSteps(state, [p] {
        p->View().MoveByKey(922);  // PageDown
        benchmark::DoNotOptimize(p->Draw());
    });
}
BENCHMARK(BM_EventListPageDown)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

void BM_EventListJumpToEndAndBack(benchmark::State& state) {
    LongTrackProgram* p = Ready(state);
    if (!p) return;
    bool end = true;
    bench::TimedSteps(state, [p, &end] {
        p->View().MoveByKey(end ? 919 : 920);
        end = !end;
        benchmark::DoNotOptimize(p->Draw());
    });
}
BENCHMARK(BM_EventListJumpToEndAndBack)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1000);

// One progress message as the transport sends it while the song plays, 20 messages further on
// each time, with the repaint it causes (only the rows it changed, unless the list scrolled).
// The idle step sends at most one every 10 ms, so 100 of these make a second of playback.
void BM_EventListFollowPlayback(benchmark::State& state) {
    LongTrackProgram* p = Ready(state);
    if (!p) return;
    int64_t index = 0;
    bench::TimedSteps(state, [p, &index] {
        index = (index + 20) % kEvents;
        p->list->Receive(SongChange::ForTime(ChangeKind::PlayProgress, index));
        QCoreApplication::processEvents();
    });
}
BENCHMARK(BM_EventListFollowPlayback)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1000);

// An insert at event 10, and the delete of an event there, each in its own undo bracket and
// with every message the window's commands cause.
void BM_EventListInsertNearStart(benchmark::State& state) {
    LongTrackProgram* p = Ready(state);
    if (!p) return;
    Song& song = p->harness.Frame().CurrentSong();
    const EditedEvent note{Event{300, 0x90, 60, 64, 0, 119}, std::nullopt};
    EventIndex at = 0;
    bench::TimedSteps(
        state, [&] { at = InsertNewEvent(song, note, 10); },
        [&] {
            DeselectAll(song);
            SelectEvent(song, static_cast<uint32_t>(at));
            DeleteSelectedEvents(song);
        });
    state.counters["events"] = song.tracks[0].noteCount;
}
BENCHMARK(BM_EventListInsertNearStart)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

void BM_EventListDeleteNearStart(benchmark::State& state) {
    LongTrackProgram* p = Ready(state);
    if (!p) return;
    Song& song = p->harness.Frame().CurrentSong();
    const EditedEvent note{Event{300, 0x90, 60, 64, 0, 119}, std::nullopt};
    bench::TimedSteps(
        state,
        [&] {
            SelectEvent(song, 10);
            DeleteSelectedEvents(song);
        },
        [&] { InsertNewEvent(song, note, 10); });
    state.counters["events"] = song.tracks[0].noteCount;
}
BENCHMARK(BM_EventListDeleteNearStart)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

}  // namespace
