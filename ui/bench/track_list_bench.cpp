// Opening a large song with the Track List showing: 64 tracks and 1,000,000 events, written
// once to a file of its own, opened through File Open and drawn. The Track List's own part
// (rebuilding the rows and drawing them) is measured on its own as well: it reads only the
// tracks' summaries, so it must not grow with the number of events.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <memory>

#include "config/settings.h"
#include "song/song.h"
#include "ui/app/commands.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/mdi_child.h"
#include "ui/tests/ui_test_support.h"
#include "ui/tracklist/track_list_window.h"

using namespace cx;
using namespace cx::ui;

namespace {

constexpr int kTracks = 64;
constexpr uint32_t kEvents = 1000000;

// Track 0 holds the tempo; the others a program change and notes, a beat apart, each on the
// track's channel.
bool WriteLargeSong(const std::string& path) {
    return testing::SaveSongMadeBy(path, [](Song& song) {
        const uint32_t perTrack = (kEvents - 1) / (kTracks - 1);
        uint32_t written = 1;
        for (int t = 0; t < kTracks; ++t) {
            const uint32_t count = t == 0 ? 1 : (t == kTracks - 1 ? kEvents - written : perTrack);
            if (t != 0) written += count;
            if (ReserveNotes(song, t, count) != 0) return false;
            Track& track = song.tracks[static_cast<size_t>(t)];
            Event* notes = track.noteData();
            const auto channel = static_cast<uint8_t>(t % 16);
            if (t == 0) {
                notes[0] = Event{0, kTypeTempo, 0, 0, 0, 12000};
            } else {
                notes[0] = Event{0, static_cast<uint8_t>(kTypeProgram | channel),
                                 static_cast<uint8_t>(t), 255, 0, 0};
                for (uint32_t i = 1; i < count; ++i)
                    notes[i] = Event{i * 120, static_cast<uint8_t>(kTypeNote | channel),
                                     static_cast<uint8_t>(36 + i % 60), 90, 0, 100};
            }
            track.noteCount = count;
            track.name = "Track " + std::to_string(t);
            MarkTrackChanged(song, t, true);
        }
        return true;
    });
}

struct LargeSongProgram {
    LargeSongProgram() {
        path = QDir(harness.Folder()).filePath(QStringLiteral("large.mid")).toStdString();
        ready = WriteLargeSong(path) && harness.Start();
        if (ready) list = harness.Frame().Child(EditorWindow::TrackList);
        ready = ready && list != nullptr;
    }
    testing::TestProgram harness;
    std::string path;
    CXMdiChild* list = nullptr;
    bool ready = false;
};

// Made in main, after the application object, and gone before it.
std::unique_ptr<LargeSongProgram> shared;

// The program, or nothing (the benchmark is then skipped with the reason).
LargeSongProgram* Ready(benchmark::State& state) {
    if (shared && shared->ready) return shared.get();
    state.SkipWithError("the large song could not be written or the program not started");
    return nullptr;
}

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

// The window's share of the open: MsgSongChanged rebuilds the rows, then they are drawn.
void BM_TrackListRebuildAndDraw(benchmark::State& state) {
    LargeSongProgram* ready = Ready(state);
    if (!ready) return;
    LargeSongProgram& p = *ready;
    CXFrame& frame = p.harness.Frame();
    if (frame.CurrentSong().trackCount != kTracks) {
        p.harness.dialogs->openNames.push_back(p.path);
        frame.Command(CmdOpen);
    }
    for (auto _ : state) {
        frame.SendProgramMessage(MsgSongChanged, 1, 0);
        QPixmap shown = p.list->grab();
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_TrackListRebuildAndDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

void ReleaseEventListBench();
void ReleasePianoRollBench();

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    shared = std::make_unique<LargeSongProgram>();
    benchmark::RunSpecifiedBenchmarks();
    shared.reset();
    ReleaseEventListBench();
    ReleasePianoRollBench();
    benchmark::Shutdown();
    return 0;
}
