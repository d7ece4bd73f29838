// Reading and writing a large Standard MIDI File: 64 tracks holding 1,000,000 events in all
// (every message of the file counts once, note-offs included). Reading means everything the
// program does when a song is opened: the file read, the chunks found, every track scanned and
// expanded into its NoteArray. Writing packs every track again and saves the file safely.
// libsmf's smf_load reads the same file in the same run as the yardstick.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "files/smf_reader.h"
#include "files/smf_writer.h"
#include "options/settings.h"
#include "song/codec.h"
#include "song/host.h"
#include "song/song.h"
#include "song/testing/quiet_host.h"

#ifdef CX_HAVE_LIBSMF
#include <smf.h>
#endif

namespace {

// Times how fast a cx::Song opens and writes a MIDI file that the code builds itself. TrackBody
// makes the bytes of one track, and BenchFile adds the headers and stores the file on its first
// call; later calls only return the path. The benchmarks share that file, the two writing ones
// reading it once before their timed loop, and they end in CountEvents, which turns iterations
// into events and bytes. Those using a Song keep a Quiet object alive throughout, so that a host
// is installed as long as the song exists.
constexpr int kTracks = 64;
// The division leaves no remainder: 64 x 15625 is 1,000,000. TrackBody must produce exactly this
// many events per track, since CountEvents multiplies by it instead of counting.
constexpr int kEventsPerTrack = 1000000 / kTracks;  // 15625

// Collects groups of 7 bits from the lowest up, then writes them in reverse with the top bit set
// on all but the last: 480 gives 60 and 03, written as 83 60. Zero still writes one byte, and 32
// bits need at most five.
void PutVlq(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[5];
    int n = 0;
    do {
        bytes[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n-- > 0) out.push_back(static_cast<uint8_t>(bytes[n] | (n > 0 ? 0x80 : 0)));
}

// Keeps the low width bytes and drops higher bits: 480 in two bytes is 01 E0.
void PutBigEndian(std::vector<uint8_t>& out, uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Track 0 holds the tempo and time signatures; the others play notes with controllers and
// pitch bends between them on their own channels.
std::vector<uint8_t> TrackBody(int track) {
    std::vector<uint8_t> body;
    int events = 0;
    auto meta = [&](uint8_t type, std::initializer_list<uint8_t> data) {
        body.push_back(0x00);
        body.push_back(0xFF);
        body.push_back(type);
        PutVlq(body, static_cast<uint32_t>(data.size()));
        body.insert(body.end(), data);
        ++events;
    };
    if (track == 0) {
        meta(0x58, {4, 2, 24, 8});
        // Stops one short to leave room for the end-of-track event: 1 time signature, 15623 tempos
        // and the end make 15625.
        while (events < kEventsPerTrack - 1) {
            body.push_back(0x83);  // 480 ticks later
            body.push_back(0x60);
            body.push_back(0xFF);
            body.push_back(0x51);
            body.push_back(0x03);
            // Runs from 400000 to 599000 in steps of 1000 and then starts over, so neighbouring
            // tempos differ.
            const uint32_t microseconds = 400000 + static_cast<uint32_t>(events % 200) * 1000;
            PutBigEndian(body, microseconds, 3);
            ++events;
        }
    } else {
        const uint8_t channel = static_cast<uint8_t>(track % 16);
        meta(0x03, {'T', 'r', 'a', 'c', 'k'});
        body.insert(body.end(),
                    {0x00, static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(track)});
        ++events;
        for (int i = 0; events < kEventsPerTrack - 1; ++i, ++events) {
            // Changes only every fourth step, so a note-on and the note-off two steps later share
            // a key: steps 4 to 7 all use 37. Keys stay within 36 to 83.
            const uint8_t key = static_cast<uint8_t>(36 + (i / 4) % 48);
            body.push_back(static_cast<uint8_t>(i % 4 == 0 ? 0 : 30));
            switch (i % 4) {
                case 0:
                    body.insert(body.end(), {static_cast<uint8_t>(0x90 | channel), key, 100});
                    break;
                case 1:
                    body.insert(body.end(), {static_cast<uint8_t>(0xB0 | channel), 7,
                                             static_cast<uint8_t>(i % 128)});
                    break;
                case 2:
                    body.insert(body.end(), {static_cast<uint8_t>(0x80 | channel), key, 0});
                    break;
                default:
                    body.insert(body.end(), {static_cast<uint8_t>(0xE0 | channel), 0,
                                             static_cast<uint8_t>(i % 128)});
                    break;
            }
        }
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    return body;
}

// The file is made once per run, beside the other temporary files.
const std::string& BenchFile() {
    // A static local, so the file is built on the first call only. The process id in the name
    // keeps runs at the same time apart.
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() /
                               ("cx-smf-bench-" + std::to_string(::getpid()) + ".mid"))
                                  .string();
        std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
        PutBigEndian(file, kTracks, 2);
        PutBigEndian(file, 480, 2);
        for (int t = 0; t < kTracks; ++t) {
            const std::vector<uint8_t> body = TrackBody(t);
            file.insert(file.end(), {'M', 'T', 'r', 'k'});
            PutBigEndian(file, static_cast<uint32_t>(body.size()), 4);
            file.insert(file.end(), body.begin(), body.end());
        }
        // The temporary stream is closed at the end of this statement, so the bytes are written
        // out before the path is returned.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
        std::atexit([] { std::remove(BenchFile().c_str()); });
        return p;
    }();
    return path;
}

struct Quiet {
    Quiet() { cx::SetHost(&host); }
    // Takes the host away before the member it points to is destroyed. Declared ahead of the song,
    // a Quiet object also outlives it.
    ~Quiet() { cx::SetHost(nullptr); }
    cx::QuietHost host;
};

void CountEvents(benchmark::State& state) {
    // Called after the timed loop, when the iteration count is final. The bytes are the size of
    // the input file, for the writing benchmarks too.
    state.SetItemsProcessed(state.iterations() * int64_t{kTracks} * kEventsPerTrack);
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::filesystem::file_size(BenchFile())));
}

void BM_ReadAndExpand(benchmark::State& state) {
    Quiet quiet;
    const std::string& path = BenchFile();
    auto song = std::make_unique<cx::Song>();
    for (auto _ : state) {
        if (cx::OpenSong(*song, path) != 0) state.SkipWithError("the file was not read");
        benchmark::DoNotOptimize(song->tracks[kTracks - 1].noteCount);
    }
    CountEvents(state);
}
BENCHMARK(BM_ReadAndExpand)->Unit(benchmark::kMillisecond);

// Every track is flagged changed, as after reading, so that each write packs them all.
void BM_PackAndSave(benchmark::State& state) {
    Quiet quiet;
    // The song keeps a pointer to these options, so they are declared before it and destroyed
    // after it.
    cx::Settings options;
    options.useBAK = 0;
    auto song = std::make_unique<cx::Song>();
    song->options = &options;
    if (cx::OpenSong(*song, BenchFile()) != 0) state.SkipWithError("the file was not read");
    // A name of its own, because the input file is still needed by the other benchmarks and by
    // CountEvents.
    const std::string out = BenchFile() + ".out.mid";
    for (auto _ : state) {
        for (int t = 0; t < song->trackCount; ++t) song->tracks[t].changed = 1;
        if (cx::WriteSong(*song, cx::WriteTarget::File, out) != 0)
            state.SkipWithError("not written");
    }
    std::remove(out.c_str());
    CountEvents(state);
}
BENCHMARK(BM_PackAndSave)->Unit(benchmark::kMillisecond);

// The same without the disk: packing and the file image in memory.
void BM_PackAndWriteToMemory(benchmark::State& state) {
    Quiet quiet;
    auto song = std::make_unique<cx::Song>();
    if (cx::OpenSong(*song, BenchFile()) != 0) state.SkipWithError("the file was not read");
    std::vector<uint8_t> image;
    for (auto _ : state) {
        for (int t = 0; t < song->trackCount; ++t) {
            song->tracks[t].changed = 1;
            cx::PackTrack(*song, t);
        }
        // Empties the image but keeps its memory, so later rounds mostly time the packing and
        // writing, not the growth of the vector.
        image.clear();
        cx::MemorySink sink(image);
        if (cx::WriteSmf(*song, cx::WriteTarget::File, sink) != 0)
            state.SkipWithError("not written");
        benchmark::DoNotOptimize(image.data());
    }
    CountEvents(state);
}
BENCHMARK(BM_PackAndWriteToMemory)->Unit(benchmark::kMillisecond);

#ifdef CX_HAVE_LIBSMF
void BM_LibsmfLoad(benchmark::State& state) {
    const std::string& path = BenchFile();
    for (auto _ : state) {
        smf_t* smf = smf_load(path.c_str());
        if (smf == nullptr) {
            state.SkipWithError("libsmf did not read the file");
            // Leaves the loop because the lines below would use the null pointer.
            break;
        }
        benchmark::DoNotOptimize(smf->number_of_tracks);
        smf_delete(smf);
    }
    CountEvents(state);
}
BENCHMARK(BM_LibsmfLoad)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
