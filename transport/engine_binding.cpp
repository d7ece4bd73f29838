/*
 * Finds the engine library, loads it, fills a table of function pointers from its exports and
 * checks its information block before handing out a binding. BindEngine drives this: it tries the
 * candidate files in order, and the first one that loads is settled on, so a later failure of its
 * exports or version ends in refusal and not in another candidate. Each refusal returns null and
 * reports a folder, which EngineRefusal can turn into the message for the user. The remaining
 * functions work through a bound table to fetch error text and SoundFont presets.
 */
#include "transport/engine_binding.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "patches/soundfont_set.h"
#include "song/host.h"
#include "transport/transport_messages.h"

namespace cx {

namespace {

constexpr const char* kLibraryName = "libtonebus.so";

// Joins two bytes, low byte first: 0x41 followed by 0x02 gives 0x0241.
uint16_t Word(const uint8_t* info, size_t at) {
    return static_cast<uint16_t>(info[at] | info[at + 1] << 8);
}

// "/opt/x/lib.so" gives "/opt/x", "/lib.so" gives "/", and a bare name gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ProgramFolder() {
    std::array<char, PATH_MAX> buffer{};
    // readlink adds no terminator, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return ".";
    return FolderOf(std::string(buffer.data(), static_cast<size_t>(n)));
}

// The folder a loaded library came from, as the loader resolved it.
std::string LoadedFolder(void* handle) {
    std::array<char, PATH_MAX> origin{};
    if (dlinfo(handle, RTLD_DI_ORIGIN, origin.data()) == 0 && origin[0] != '\0')
        return origin.data();
    return ProgramFolder();
}

// Only folders that belong to the program itself: a library found anywhere else (the folder it
// was built in, the loader's search path) could have been put there by someone else.
std::vector<std::string> Candidates(std::string_view path) {
    // An explicit path is the sole candidate: neither the environment variable nor the program's
    // folder is then consulted.
    if (!path.empty()) return {std::string(path)};
    std::vector<std::string> out;
    if (const char* env = std::getenv("CX_TONEBUS_LIBRARY"); env && *env) out.emplace_back(env);
    const std::string folder = ProgramFolder();
    out.push_back(folder + "/" + kLibraryName);
    // A program installed as PREFIX/bin/NAME keeps its engine in its own folder under PREFIX/lib.
    const std::string prefix = FolderOf(folder);
    // The length test comes first because a folder such as "." would make size() - 4 wrap round
    // and compare throw.
    if (folder.size() > 4 && folder.compare(folder.size() - 4, 4, "/bin") == 0)
        out.push_back((prefix == "/" ? "" : prefix) + "/" + CX_ENGINE_LIBRARY_DIR + "/" +
                      kLibraryName);
    return out;
}

std::nullptr_t Refuse(const std::string& folder, std::string* refusedFolder) {
    if (refusedFolder) *refusedFolder = folder;
    return nullptr;
}

}  // namespace

ReportMessage EngineRefusal(const std::string& folder) {
    return ReportMessage(kMsgIncompatibleEngine, {folder});
}

// The size is checked before any word is read. The required version must lie between the oldest
// client served and the library's own version: 0x0250 serving clients from 0x0241 passes, but
// serving only from 0x0242 fails.
bool EngineInfoAcceptable(const uint8_t* info, size_t size) {
    if (size < TbEngineInfoSize) return false;
    const uint16_t version = Word(info, 2);
    const uint16_t oldestClient = Word(info, 40);
    const uint16_t lowMessage = Word(info, 24);
    const uint16_t highMessage = Word(info, 26);
    const uint16_t highestCommand = Word(info, 28);
    return version >= kRequiredEngineVersion && oldestClient <= kRequiredEngineVersion &&
           lowMessage <= TbMsgPlayState && highMessage >= TbMsgFollowEvent && highestCommand >= 49;
}

EngineBinding::EngineBinding(void* handle, std::string path)
    : handle_(handle), path_(std::move(path)) {}

void* EngineBinding::Symbol(const char* name) const {
    return dlsym(handle_, name);
}

std::string EngineApi::LastErrorText() const {
    char text[300] = {};
    LastError(text, sizeof text);
    return text;
}

std::unique_ptr<EngineBinding> BindEngine(std::string_view path, std::string* refusedFolder) {
    void* handle = nullptr;
    std::string loaded;
    const std::vector<std::string> candidates = Candidates(path);
    for (const std::string& candidate : candidates) {
        // A bare name goes through the loader's search; a path only where it points.
        if (candidate.find('/') != std::string::npos && access(candidate.c_str(), R_OK) != 0)
            continue;
        // RTLD_NOW resolves every function reference here, so a library with a missing dependency
        // fails to load and the next candidate is tried, instead of failing at a later call.
        handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            loaded = candidate;
            break;
        }
    }
    if (!handle)
        return Refuse(path.empty() ? ProgramFolder() : FolderOf(std::string(path)), refusedFolder);

    auto binding = std::make_unique<EngineBinding>(handle, loaded);
    EngineExports& exports = binding->api_.exports;
    bool complete = true;
#define CX_ENGINE_BIND(name)                                                       \
    exports.name = reinterpret_cast<decltype(exports.name)>(dlsym(handle, #name)); \
    complete = complete && exports.name != nullptr;
    CX_ENGINE_EXPORTS(CX_ENGINE_BIND)
#undef CX_ENGINE_BIND
#define CX_ENGINE_BIND_OPTIONAL(name) \
    exports.name = reinterpret_cast<decltype(exports.name)>(dlsym(handle, #name));
    CX_ENGINE_OPTIONAL_EXPORTS(CX_ENGINE_BIND_OPTIONAL)
#undef CX_ENGINE_BIND_OPTIONAL
    if (!complete) {
        // Asked before dlclose, after which the handle can no longer be queried.
        const std::string folder = LoadedFolder(handle);
        dlclose(handle);  // nothing of it has run
        return Refuse(folder, refusedFolder);
    }

    // Zero-filled, so words the engine leaves unwritten read as 0, and a version of 0 is refused.
    std::array<uint8_t, TbEngineInfoSize> info{};
    binding->api_.ReadInfo(info.data(), static_cast<uint16_t>(info.size()));
    if (!EngineInfoAcceptable(info.data(), info.size()))
        return Refuse(LoadedFolder(handle), refusedFolder);
    return binding;
}

std::vector<SynthPreset> SynthPresetsOf(const EngineApi& engine) {
    const int32_t count = engine.SynthPresets(nullptr, 0);
    if (count <= 0) return {};
    std::vector<TbSynthPreset> found(static_cast<size_t>(count));
    const int32_t got = engine.SynthPresets(found.data(), count);
    // The second call may answer differently from the first: 100 after a count of 128 keeps 100
    // entries, and -1 keeps none.
    found.resize(static_cast<size_t>(std::clamp(got, 0, count)));
    std::vector<SynthPreset> presets;
    presets.reserve(found.size());
    // strnlen stops at the array's end, so a name that fills it without a terminator is still read
    // within bounds.
    for (const TbSynthPreset& p : found)
        presets.push_back({p.bank, p.program, std::string(p.name, strnlen(p.name, sizeof p.name))});
    return presets;
}

}  // namespace cx
