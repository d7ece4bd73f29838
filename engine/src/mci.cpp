/*
 * Runs short text commands that open, play, pause, seek, query and close WAVE sounds on a
 * SoundPlayer. RunMciCommand splits the text into tokens and picks a handler by the first; open
 * and close work on the device map themselves, while the other verbs look their device up by the
 * second token. The map ties a lower-cased alias to the player's sound number and a mode, which
 * Status corrects before it answers. SetSoundPlayer has to supply a player before an open can
 * succeed.
 */
#include "engine/src/mci.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "engine/src/sound_player.h"

namespace tb {

namespace {

constexpr const char* kUnknownCommand = "The MCI command is not recognized.";
constexpr const char* kNoAudio = "There is no sound output to play the file on.";
constexpr const char* kFileMissing = "The sound file cannot be found.";
constexpr const char* kNotWave = "Only WAVE sound files can be opened.";
constexpr const char* kNotOpen = "The MCI device is not open.";
constexpr const char* kAliasInUse = "The alias is already in use by another MCI device.";
constexpr const char* kBadParameter = "The MCI command has a parameter that is not valid.";
constexpr const char* kMissingParameter = "The MCI command is missing a parameter.";
constexpr const char* kTooMany = "Too many MCI devices are open.";
constexpr size_t kMaxDevices = 32;

// Null until SetSoundPlayer is called with an output; this code only borrows the pointer and never
// deletes it.
SoundPlayer* audio = nullptr;

enum class Mode { Stopped, Playing, Paused };

struct Device {
    int sound = 0;
    // The mode the last command led to; a sound that ends by itself stays Playing here until
    // Refresh looks.
    Mode mode = Mode::Stopped;
};
std::map<std::string, Device> devices;  // by lower-case alias

std::string Lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for a negative char, which
    // a byte above 127 can be.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Splits on blanks; double quotes group a name that holds blanks.
std::vector<std::string> Tokens(std::string_view text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size()) break;
        std::string token;
        if (text[i] == '"') {
            // A missing closing quote takes the rest of the text. With open "my song.wav" alias a
            // the tokens are open, my song.wav, alias and a; stop + 1 steps over the closing
            // quote.
            const size_t close = text.find('"', i + 1);
            const size_t stop = close == std::string_view::npos ? text.size() : close;
            token = std::string(text.substr(i + 1, stop - i - 1));
            i = stop + 1;
        } else {
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) {
                token += text[i++];
            }
        }
        out.push_back(std::move(token));
    }
    return out;
}

std::optional<int64_t> Number(const std::string& token) {
    // Twelve digits at most keep strtoll far from overflow. Signs and points are refused too, so a
    // parsed number is never negative and -1 stays free to mean "not given" in Play.
    if (token.empty() || token.size() > 12) return std::nullopt;
    for (char c : token) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
    return std::strtoll(token.c_str(), nullptr, 10);
}

bool EndsWithWav(const std::string& path) {
    return path.size() > 4 && Lower(path.substr(path.size() - 4)) == ".wav";
}

bool IsRegularFile(const std::string& path) {
    // stat follows links, so a link to a regular file passes, while a directory or a pipe is
    // refused before the player sees it.
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

struct OpenRequest {
    std::string file;
    std::string alias;
    bool typed = false;  // "type waveaudio" or "waveaudio!file"
};

// Reads open waveaudio!kick.dat alias K as file kick.dat, alias K and typed set. The request is
// filled as the words are read, so its content counts only when the result is true.
bool ParseOpen(const std::vector<std::string>& t, OpenRequest& request, std::string& error) {
    if (t.size() < 2) {
        error = kMissingParameter;
        return false;
    }
    request.file = t[1];
    const size_t bang = request.file.find('!');
    if (bang != std::string::npos) {
        if (Lower(request.file.substr(0, bang)) != "waveaudio") {
            error = kNotWave;
            return false;
        }
        request.file = request.file.substr(bang + 1);
        request.typed = true;
    }
    // Taken after the prefix is cut: open waveaudio!a.wav without an alias is addressed later as
    // a.wav.
    request.alias = request.file;
    for (size_t i = 2; i < t.size(); ++i) {
        const std::string word = Lower(t[i]);
        if ((word == "type" || word == "alias") && i + 1 >= t.size()) {
            error = kMissingParameter;
            return false;
        }
        if (word == "type") {
            if (Lower(t[++i]) != "waveaudio") {
                error = kNotWave;
                return false;
            }
            request.typed = true;
        } else if (word == "alias") {
            request.alias = t[++i];
        } else if (word != "wait" && word != "notify" && word != "shareable") {
            error = kBadParameter;
            return false;
        }
    }
    // Waits for the end of the loop because the type may follow the file name; with a type given
    // the ending does not matter.
    if (request.file.empty() || (!request.typed && !EndsWithWav(request.file))) {
        error = kNotWave;
        return false;
    }
    return true;
}

bool Open(const std::vector<std::string>& t, std::string& error) {
    OpenRequest request;
    if (!ParseOpen(t, request, error)) return false;
    const std::string key = Lower(request.alias);
    // The first reason that applies wins, so a used alias is reported even when the file is
    // missing too, and the file system is asked last.
    const char* refusal = devices.count(key)              ? kAliasInUse
                          : devices.size() >= kMaxDevices ? kTooMany
                          : !audio                        ? kNoAudio
                          : !IsRegularFile(request.file)  ? kFileMissing
                                                          : nullptr;
    if (refusal) {
        error = refusal;
        return false;
    }
    const int sound = audio->Open(request.file, error);
    if (sound == 0) return false;
    devices[key] = Device{sound, Mode::Stopped};
    return true;
}

// The position argument after `word` in t[from...], if present.
bool Position(const std::vector<std::string>& t, size_t i, int64_t& value, std::string& error) {
    if (i + 1 >= t.size()) {
        error = kMissingParameter;
        return false;
    }
    const auto number = Number(t[i + 1]);
    if (!number) {
        error = kBadParameter;
        return false;
    }
    value = *number;
    return true;
}

void Refresh(Device& device) {
    // Only Playing is corrected; a paused sound keeps its mode without the player being asked.
    if (device.mode == Mode::Playing && !audio->Sounding(device.sound)) device.mode = Mode::Stopped;
}

bool Status(Device& device, const std::vector<std::string>& t, std::string& reply,
            std::string& error) {
    if (t.size() < 3) {
        error = kMissingParameter;
        return false;
    }
    Refresh(device);
    const std::string item = Lower(t[2]);
    if (item == "mode") {
        reply = device.mode == Mode::Playing  ? "playing"
                : device.mode == Mode::Paused ? "paused"
                                              : "stopped";
    } else if (item == "length") {
        reply = std::to_string(audio->Length(device.sound));
    } else if (item == "position") {
        reply = std::to_string(audio->Position(device.sound));
    } else if (item == "ready") {
        reply = "true";
    } else {
        error = kBadParameter;
        return false;
    }
    return true;
}

bool Play(Device& device, const std::vector<std::string>& t, std::string& error) {
    int64_t from = -1;
    int64_t to = -1;
    for (size_t i = 2; i < t.size(); ++i) {
        const std::string word = Lower(t[i]);
        if (word == "from" || word == "to") {
            if (!Position(t, i, word == "from" ? from : to, error)) return false;
            ++i;
        } else if (word != "wait" && word != "notify") {
            error = kBadParameter;
            return false;
        }
    }
    if (!audio->Play(device.sound, from, to, error)) return false;
    device.mode = Mode::Playing;
    return true;
}

bool Seek(Device& device, const std::vector<std::string>& t, std::string& error) {
    if (t.size() < 4 || Lower(t[2]) != "to") {
        error = kMissingParameter;
        return false;
    }
    const std::string where = Lower(t[3]);
    // Stays 0 for start. The checks that can fail all come before Stop, so seek a to xyz leaves a
    // playing sound alone.
    int64_t position = 0;
    if (where == "end") {
        position = audio->Length(device.sound);
    } else if (where != "start" && !Position(t, 2, position, error)) {
        return false;
    }
    audio->Stop(device.sound);
    audio->Seek(device.sound, position);
    device.mode = Mode::Stopped;
    return true;
}

bool Close(const std::vector<std::string>& t, std::string& error) {
    if (t.size() < 2) {
        error = kMissingParameter;
        return false;
    }
    // Tested before the lookup, so "all" means every device even when one has that alias.
    if (Lower(t[1]) == "all") {
        MciCloseAll();
        return true;
    }
    const auto it = devices.find(Lower(t[1]));
    if (it == devices.end()) {
        error = kNotOpen;
        return false;
    }
    // The sound number lives in the map entry, so the player is told before erase destroys it.
    if (audio) audio->Close(it->second.sound);
    devices.erase(it);
    return true;
}

}  // namespace

// Passing the current output again keeps the devices; a different one, null included, drops them
// without calling Close on the old output.
void SetSoundPlayer(SoundPlayer* output) {
    // Sounds opened on the old output belong to it; forget them.
    if (output != audio) devices.clear();
    audio = output;
}

void MciCloseAll() {
    if (audio) {
        for (auto& [alias, device] : devices) audio->Close(device.sound);
    }
    devices.clear();
}

bool RunMciCommand(std::string_view command, std::string& reply, std::string& error) {
    // Emptied at once, so that after anything but a successful status the reply is empty.
    reply.clear();
    const std::vector<std::string> t = Tokens(command);
    if (t.empty()) {
        error = kUnknownCommand;
        return false;
    }
    const std::string verb = Lower(t[0]);
    if (verb == "open") return Open(t, error);
    if (verb == "close") return Close(t, error);
    // With the verbs settled here, an unknown verb is reported before its device is looked up, and
    // the last else below can only be resume.
    if (verb != "play" && verb != "stop" && verb != "pause" && verb != "resume" && verb != "seek" &&
        verb != "status") {
        error = kUnknownCommand;
        return false;
    }
    if (t.size() < 2) {
        error = kMissingParameter;
        return false;
    }
    const auto it = devices.find(Lower(t[1]));
    if (it == devices.end() || !audio) {
        error = kNotOpen;
        return false;
    }
    Device& device = it->second;
    if (verb == "play") return Play(device, t, error);
    if (verb == "status") return Status(device, t, reply, error);
    if (verb == "seek") return Seek(device, t, error);
    if (verb == "stop") {
        audio->Stop(device.sound);
        device.mode = Mode::Stopped;
    } else if (verb == "pause") {
        audio->Pause(device.sound);
        // A stopped device stays Stopped when paused; resume below likewise changes only a Paused
        // one.
        if (device.mode == Mode::Playing) device.mode = Mode::Paused;
    } else {
        audio->Resume(device.sound);
        if (device.mode == Mode::Paused) device.mode = Mode::Playing;
    }
    return true;
}

}  // namespace tb
