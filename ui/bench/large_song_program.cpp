/*
 * Builds the shared program behind the large-song benchmarks. The constructor writes a song of
 * generated events to a file in the harness folder, then starts the program and looks up its Track
 * List. Benchmarks reach it through Ready, which skips them when any of that failed, or through
 * OpenedLarge, which also opens the file if the current song isn't already the large one. The
 * shared pointer must be filled before either is called, otherwise the benchmark is skipped.
 */
#include "ui/bench/large_song_program.h"

#include <QDir>

#include "song/song.h"
#include "ui/app/commands.h"
#include "ui/frame/frame_window.h"

namespace cx::ui::bench {

namespace {

// Track 0 holds the tempo; the others a program change and notes, a beat apart, each on the
// track's channel.
bool WriteLargeSong(const std::string& path) {
    return testing::SaveSongMadeBy(path, [](Song& song) {
        // One event is the tempo, so 999,999 are split over 63 tracks: 15,873 each.
        const uint32_t perTrack = (kEvents - 1) / (kTracks - 1);
        uint32_t written = 1;
        for (int t = 0; t < kTracks; ++t) {
            // The last track takes whatever is left, so the total stays exactly kEvents even if
            // the constants stop dividing evenly.
            const uint32_t count = t == 0 ? 1 : (t == kTracks - 1 ? kEvents - written : perTrack);
            if (t != 0) written += count;
            if (ReserveNotes(song, t, count) != 0) return false;
            Track& track = song.tracks[static_cast<size_t>(t)];
            Event* notes = track.noteData();
            const auto channel = static_cast<uint8_t>(t % 16);
            if (t == 0) {
                notes[0] = Event{0, kTypeTempo, 0, 0, 0, 12000};
            } else {
                notes[0] = Event{0,
                                 static_cast<uint8_t>(kTypeProgram | channel),
                                 static_cast<uint8_t>(t),
                                 255,
                                 0,
                                 0};
                for (uint32_t i = 1; i < count; ++i)
                    notes[i] = Event{i * 120,
                                     static_cast<uint8_t>(kTypeNote | channel),
                                     static_cast<uint8_t>(36 + i % 60),
                                     90,
                                     0,
                                     100};
            }
            // The count must be in place before MarkTrackChanged derives the track's summary from
            // it.
            track.noteCount = count;
            track.name = "Track " + std::to_string(t);
            MarkTrackChanged(song, t, true);
        }
        return true;
    });
}

}  // namespace

LargeSongProgram::LargeSongProgram() {
    path = QDir(harness.Folder()).filePath(QStringLiteral("large.mid")).toStdString();
    // The program is started only once the file exists, and the Track List is asked for only once
    // the program runs.
    ready = WriteLargeSong(path) && harness.Start();
    if (ready) list = harness.Frame().Child(EditorWindow::TrackList);
    ready = ready && list != nullptr;
}

std::unique_ptr<LargeSongProgram> shared;

LargeSongProgram* Ready(benchmark::State& state) {
    if (shared && shared->ready) return shared.get();
    state.SkipWithError("the large song could not be written or the program not started");
    return nullptr;
}

LargeSongProgram* OpenedLarge(benchmark::State& state) {
    LargeSongProgram* ready = Ready(state);
    // The track count serves as the sign that the song is already open, so later benchmarks don't
    // pay for opening it again.
    if (ready && ready->harness.Frame().CurrentSong().trackCount != kTracks) {
        // The name is queued first, because the open command takes it in place of a user's choice.
        ready->harness.dialogs->openNames.push_back(ready->path);
        ready->harness.Frame().Command(CmdOpen);
    }
    return ready;
}

}  // namespace cx::ui::bench
