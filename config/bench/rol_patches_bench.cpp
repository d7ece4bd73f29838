// Remembering the patches of a ROL import in the settings file: every instrument name of the
// file becomes a key of "ROLImport", as `cxtool import-rol --remember` and the program's import
// with "ROL Save Patches" on write them, up to the settings file on the disk. Once into a
// settings file without them (every key new), once into one that has them all (every key
// changed in place).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/profile_file.h"
#include "files/rol_import.h"
#include "options/settings.h"
#include "song/song.h"
#include "song/testing/quiet_host.h"
#include "song/testing/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

void U16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Name(Bytes& out, const char* name) {
    char field[15] = {};
    std::snprintf(field, sizeof field, "%s", name);
    out.insert(out.end(), field, field + sizeof field);
}

// A ROL file without notes whose voices change instrument `names` times in all, each time to
// an instrument of its own.
Bytes RolWithInstruments(size_t names) {
    Bytes out(182);
    out[44] = 48;  // ticks per beat
    out[46] = 4;   // beats per measure
    Name(out, "Tempo");
    const Bytes basicTempo = {0x00, 0x00, 0xF0, 0x42};  // 120.0
    out.insert(out.end(), basicTempo.begin(), basicTempo.end());
    U16(out, 0);
    size_t next = 0;
    for (int voice = 0; voice < cx::kRolVoices; ++voice) {
        Name(out, "Voix");
        U16(out, 0);
        Name(out, "Timbre");
        const size_t count = (names - next) / static_cast<size_t>(cx::kRolVoices - voice);
        U16(out, static_cast<uint16_t>(count));
        for (size_t i = 0; i < count; ++i, ++next) {
            U16(out, static_cast<uint16_t>(i));
            char field[12] = {};
            std::snprintf(field, 10, "I%07zu", next);
            out.insert(out.end(), field, field + sizeof field);
        }
        Name(out, "Volume");
        U16(out, 0);
        Name(out, "Pitch");
        U16(out, 0);
    }
    return out;
}

void RememberRolPatches(benchmark::State& state) {
    cx::QuietHost host;
    cx::SetHost(&host);
    const auto names = static_cast<size_t>(state.range(0));
    const bool stored = state.range(1) != 0;
    const Bytes rol = RolWithInstruments(names);
    cx::scratch::TempFolder folder;
    const std::string rolPath =
        folder.Write("many.rol", {reinterpret_cast<const char*>(rol.data()), rol.size()});
    const std::string iniPath = folder.Path("cxseq.ini");
    const cx::Settings options;
    size_t keys = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(iniPath.c_str());
        if (stored) {
            // The patches of an earlier import, each of them to be changed.
            std::string text = "[Editor]\nThru=0\n\n[ROLImport]\n";
            for (size_t i = 0; i < names; ++i) {
                char line[32];
                std::snprintf(line, sizeof line, "I%07zu=%zu\n", i, (i + 1) % 128);
                text += line;
            }
            text += "\n[Placements]\nKeyboard=00\n";
            folder.Write("cxseq.ini", text);
        }
        cx::Song song;
        song.options = &options;
        state.ResumeTiming();
        cx::ProfileFile file(iniPath);
        cx::ProfileFileSection section(file, std::string(cx::kRolSettingsSection));
        const int imported = cx::ImportRol(song, rolPath, section, [](cx::RolInstrumentList& list) {
            for (size_t i = 0; i < list.size(); ++i) list[i].patch = static_cast<uint8_t>(i % 128);
            return true;
        });
        if (imported != 0 || !file.Flush()) {
            state.SkipWithError("the import or the settings file failed");
            break;
        }
        state.PauseTiming();
        keys = file.Entries(cx::kRolSettingsSection).size();
        state.ResumeTiming();
    }
    state.counters["keys"] = static_cast<double>(keys);
    cx::SetHost(nullptr);
}

// Names, and whether the settings file holds them already.
BENCHMARK(RememberRolPatches)
    ->ArgsProduct({{55000, 110000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
