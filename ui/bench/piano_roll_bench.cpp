// The Piano Roll on a 64-track song of 1,000,000 events, nearly all of them on the track shown:
// a full repaint of a 1920x1080 drawing area, scrolling a measure and zooming (one frame each,
// the p99 reported), and a drag of 1,000 selected notes by a beat and a step with the mouse,
// through the same group edit, undo bracket and messages as in the program.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPixmap>

#include "song/song.h"
#include "song/track_edit.h"
#include "song/undo.h"
#include "ui/bench/bench_support.h"
#include "ui/frame/frame_window.h"
#include "ui/pianoroll/piano_roll_window.h"
#include "ui/tests/ui_test_support.h"

using namespace cx;
using namespace cx::ui;

namespace {

constexpr uint32_t kEvents = 1000000;
constexpr int kTracks = 64;
constexpr uint32_t kOtherTrackEvents = 1000;
constexpr uint32_t kShownEvents = kEvents - (kTracks - 2) * kOtherTrackEvents;  // track 1
constexpr uint32_t kSpacing = 30;  // four notes a beat at the default timebase

bool FillTrack(Song& song, int track, uint32_t count) {
    if (ReserveNotes(song, track, count + 16) != 0) return false;
    TrackEdit edit(song, track);
    Event* notes = edit.notes();
    for (uint32_t i = 0; i < count; ++i)
        notes[i] = i % 50 == 0 ? Event{i * kSpacing, 0xB0, 7, 100, 0, 0}
                               : Event{i * kSpacing,
                                       0x90,
                                       static_cast<uint8_t>(48 + i % 24),
                                       static_cast<uint8_t>(20 + i % 100),
                                       0,
                                       2 * kSpacing - 1};
    edit.track().noteCount = count;
    return true;
}

struct LargeSongRoll {
    LargeSongRoll() {
        ready = harness.Start();
        if (!ready) return;
        roll = qobject_cast<CXPianoRoll*>(harness.Frame().Child(EditorWindow::PianoRoll));
        Song& song = harness.Frame().CurrentSong();
        {
            const UndoBracket bracket(song, true);
            ready = roll != nullptr && FillTrack(song, 0, 0) && FillTrack(song, 1, kShownEvents);
            for (int t = 2; ready && t < kTracks; ++t)
                ready = FillTrack(song, t, kOtherTrackEvents);
        }
        if (!ready) return;
        roll->soundEvent = nullptr;
        Notify(song, SongChange::Song(false));
        Notify(song, SongChange::ForTrack(ChangeKind::CurrentTrack, 1));
        harness.Frame().ActivateChild(EditorWindow::PianoRoll);
        roll->showNormal();
        // The drawing area itself at 1920x1080.
        QWidget* area = View().viewport();
        roll->resize(roll->size() + QSize(1920, 1080) - area->size());
        QCoreApplication::processEvents();
        ready = area->size() == QSize(1920, 1080);
    }
    PianoRollView& View() { return roll->View(); }
    QPixmap Draw() { return View().viewport()->grab(); }

    testing::TestProgram harness;
    CXPianoRoll* roll = nullptr;
    bool ready = false;
};

LargeSongRoll* Ready(benchmark::State& state) {
    return bench::StartedOnce<LargeSongRoll>(
        state, "the program could not be started with the large song at 1920x1080");
}

void BM_PianoRollFullRepaint(benchmark::State& state) {
    LargeSongRoll* p = Ready(state);
    if (!p) return;
    p->View().SetLeftMeasure(4000, false);
    bench::TimedSteps(state, [p] { benchmark::DoNotOptimize(p->Draw()); });
    state.counters["notes_laid_out"] = static_cast<double>(p->View().NotesLaidOut());
}
BENCHMARK(BM_PianoRollFullRepaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// One frame of scrolling: a measure on, drawn.
void BM_PianoRollScrollFrame(benchmark::State& state) {
    LargeSongRoll* p = Ready(state);
    if (!p) return;
    int measure = 0;
    bench::TimedSteps(state, [p, &measure] {
        measure = (measure + 1) % 7000;
        p->View().SetLeftMeasure(measure, false);
        benchmark::DoNotOptimize(p->Draw());
    });
}
BENCHMARK(BM_PianoRollScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

// One frame of zooming: the next beats-across and step height, the staff picture made again.
void BM_PianoRollZoomFrame(benchmark::State& state) {
    LargeSongRoll* p = Ready(state);
    if (!p) return;
    p->View().SetLeftMeasure(2000, false);
    int zoom = 0;
    bench::TimedSteps(state, [p, &zoom] {
        zoom = (zoom + 1) % 29;
        p->View().SetZoom(4 + zoom, 3 + 2 * (zoom % 5));
        benchmark::DoNotOptimize(p->Draw());
    });
    p->View().SetZoom(16, 5);
}
BENCHMARK(BM_PianoRollZoomFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

void Mouse(QWidget* area, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), area->mapToGlobal(QPointF(at)), Qt::LeftButton, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(area, &event);
}

// 1,000 selected notes from near the start of the track, dragged from the first of them by a
// beat and a step; the next iteration drags them back.
void BM_PianoRollDragThousandNotes(benchmark::State& state) {
    LargeSongRoll* p = Ready(state);
    if (!p) return;
    Song& song = p->harness.Frame().CurrentSong();
    PianoRollView& view = p->View();
    view.SetLeftMeasure(0, false);
    DeselectAll(song);
    uint32_t selected = 0;
    const Event* notes = song.tracks[1].noteData();
    for (uint32_t i = 100; selected < 1000; ++i)
        if (notes[i].Type() == 0x90) {
            SelectEvent(song, i);
            ++selected;
        }
    QWidget* area = view.viewport();
    const int beat = view.Geometry().pixelsPerBeat;
    const int step = view.Geometry().step;
    bool back = false;
    bench::TimedSteps(state, [&] {
        const Event& first = song.tracks[1].noteData()[FirstSelected(song)];
        const QPoint from = view.NoteRect(first).center();
        const QPoint to = from + (back ? QPoint(-beat, step) : QPoint(beat, -step));
        back = !back;
        Mouse(area, QEvent::MouseButtonPress, from, Qt::LeftButton);
        Mouse(area, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        Mouse(area, QEvent::MouseMove, to, Qt::LeftButton);
        Mouse(area, QEvent::MouseButtonRelease, to, Qt::NoButton);
        benchmark::DoNotOptimize(p->Draw());
    });
    state.counters["selected"] = SelectionCount(song);
}
BENCHMARK(BM_PianoRollDragThousandNotes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
