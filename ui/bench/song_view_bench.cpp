// The Song View on the large song: its cells computed for every track (each track's measure
// map, one pass over its events in time order, from the expanded events and from the packed
// streams), kept up to date after one track changed (that track's summary and map, then the
// window told with a TrackChanged notice), and a repaint of the grid in a window of desktop size.
#include <benchmark/benchmark.h>

#include <QImage>

#include "song/codec.h"
#include "song/song.h"
#include "ui/bench/large_song_program.h"
#include "ui/frame/frame_window.h"
#include "ui/songview/song_view_window.h"

using namespace cx;
using namespace cx::ui;
using namespace cx::ui::bench;

namespace {

CXSongView* ShownSongView(LargeSongProgram& p) {
    CXFrame& frame = p.harness.Frame();
    auto* view = qobject_cast<CXSongView*>(frame.Child(EditorWindow::SongView));
    if (view == nullptr) return nullptr;
    frame.ActivateChild(EditorWindow::SongView);
    view->resize(1200, 900);
    return view;
}

void BM_SongViewCellsOfEveryTrack(benchmark::State& state) {
    LargeSongProgram* ready = OpenedLarge(state);
    if (!ready) return;
    Song& song = ready->harness.Frame().CurrentSong();
    const bool expanded = state.range(0) != 0;
    if (expanded)
        for (int t = 0; t < song.trackCount; ++t) LockNotes(song, t, false);
    for (auto _ : state) {
        for (int t = 0; t < song.trackCount; ++t) {
            if (expanded)
                BuildMeasureMapFromNotes(song, t);
            else
                BuildMeasureMapFromStream(song, t);
        }
        benchmark::DoNotOptimize(song.tracks[kTracks - 1].measureMap.data());
    }
}
BENCHMARK(BM_SongViewCellsOfEveryTrack)
    ->ArgName("expanded")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

void BM_SongViewAfterOneTrackChanged(benchmark::State& state) {
    LargeSongProgram* ready = OpenedLarge(state);
    if (!ready) return;
    if (!ShownSongView(*ready)) return state.SkipWithError("no Song View");
    Song& song = ready->harness.Frame().CurrentSong();
    const int track = kTracks / 2;
    LockNotes(song, track, false);
    for (auto _ : state) {
        // The track's summary and measure map again, and a TrackChanged notice through the frame.
        MarkTrackChanged(song, track, true);
        benchmark::DoNotOptimize(song.tracks[track].measureMap.data());
    }
    state.counters["events"] = song.tracks[track].noteCount;
}
BENCHMARK(BM_SongViewAfterOneTrackChanged)->Unit(benchmark::kMillisecond);

void BM_SongViewRepaint(benchmark::State& state) {
    LargeSongProgram* ready = OpenedLarge(state);
    if (!ready) return;
    CXSongView* view = ShownSongView(*ready);
    if (!view) return state.SkipWithError("no Song View");
    Song& song = ready->harness.Frame().CurrentSong();
    // Half the tracks in a section of eight measures, so that all four glyphs are drawn.
    for (int t = 0; t < song.trackCount; t += 2) song.tracks[t].selected = 1;
    song.fromTime = 4 * 480;
    song.toTime = 12 * 480 - 1;
    QWidget* grid = view->Grid().viewport();
    QImage image(grid->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        grid->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["cells"] =
        static_cast<double>(view->Grid().VisibleMeasures() * view->Grid().VisibleRows());
}
BENCHMARK(BM_SongViewRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
