// Opening a large song with the Track List showing: 64 tracks and 1,000,000 events, written
// once to a file of its own, opened through File Open and drawn. The Track List's own part
// (rebuilding the rows and drawing them) is measured on its own as well: it reads only the
// tracks' summaries, so it must not grow with the number of events. So must opening the
// dialogs of the Track menu's region commands on that song.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <memory>

#include "options/settings.h"
#include "song/song.h"
#include "ui/app/commands.h"
#include "ui/bench/bench_support.h"
#include "ui/bench/large_song_program.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/mdi_child.h"
#include "ui/tracklist/track_list_window.h"
#include "ui/trackops/region_commands.h"
#include "ui/trackops/region_dialog.h"

using namespace cx;
using namespace cx::ui;
using namespace cx::ui::bench;

namespace {

void BM_OpenLargeSongWithTrackList(benchmark::State& state) {
    LargeSongProgram* ready = Ready(state);
    if (!ready) return;
    LargeSongProgram& p = *ready;
    CXFrame& frame = p.harness.Frame();
    for (auto _ : state) {
        p.harness.dialogs->openNames.push_back(p.path);
        frame.Command(CmdOpen);
        QPixmap shown = p.list->grab();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["tracks"] = frame.CurrentSong().trackCount;
    uint64_t events = 0;
    for (int t = 0; t < frame.CurrentSong().trackCount; ++t)
        events += frame.CurrentSong().tracks[static_cast<size_t>(t)].eventCount;
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_OpenLargeSongWithTrackList)->Unit(benchmark::kMillisecond);

// The window's share of the open: a SongChanged notice rebuilds the rows, then they are drawn.
void BM_TrackListRebuildAndDraw(benchmark::State& state) {
    LargeSongProgram* ready = OpenedLarge(state);
    if (!ready) return;
    LargeSongProgram& p = *ready;
    CXFrame& frame = p.harness.Frame();
    for (auto _ : state) {
        Notify(frame.CurrentSong(), SongChange::Song(true));
        QPixmap shown = p.list->grab();
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_TrackListRebuildAndDraw)->Unit(benchmark::kMicrosecond);

// From the command to a drawn dialog, cancelled: the song's events are never visited.
void BM_RegionDialogOpens(benchmark::State& state) {
    LargeSongProgram* ready = OpenedLarge(state);
    if (!ready) return;
    LargeSongProgram& p = *ready;
    CXFrame& frame = p.harness.Frame();
    for (int t = 0; t < kTracks; ++t)
        frame.CurrentSong().tracks[static_cast<size_t>(t)].selected = 1;
    RegionCommands& commands = AttachRegionCommands(frame);
    commands.runDialog = [](CXRegionDialog& dialog) {
        QPixmap shown = dialog.grab();
        benchmark::DoNotOptimize(shown);
        return false;
    };
    const int command = static_cast<int>(state.range(0));
    for (auto _ : state) frame.Command(command);
    commands.runDialog = nullptr;
}
BENCHMARK(BM_RegionDialogOpens)
    ->ArgName("command")
    ->Arg(CmdQuantize)
    ->Arg(CmdSwing)
    ->Arg(CmdHumanize)
    ->Arg(CmdTranspose)
    ->Arg(CmdTransform)
    ->Arg(CmdChangeChannel)
    ->Arg(CmdFilterChannel)
    ->Arg(CmdFilterEvents)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    shared = std::make_unique<LargeSongProgram>();
    benchmark::RunSpecifiedBenchmarks();
    shared.reset();
    ReleaseStartedPrograms();
    benchmark::Shutdown();
    return 0;
}
