// cxtool op: runs one track operation on a song as its dialog would, with the dialog's fields
// given as KEY=VALUE and checked by the dialog's own rules.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cxtool/cli_host.h"
#include "cxtool/command.h"
#include "cxtool/op_clip.h"
#include "cxtool/op_patch_names.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "trackops/section_commands.h"
#include "trackops/timing_ops.h"
#include "trackops/track_overview.h"
#include "trackops/track_structure.h"
#include "trackops/value_ops.h"

namespace {

using cx::IntRange;
using cx::Song;

// The parameters of the operations that lay tracks out anew, and of the section commands.
struct LayoutValues {
    // The timebase is copied because the setter of the select operation's type field receives
    // these values but no song, and needs the ticks per beat to reset the ranges again.
    explicit LayoutValues(const Song& song) : ticksPerBeat(song.ticksPerBeat) {
        cx::ResetSelectRanges(select, ticksPerBeat);
    }
    uint16_t ticksPerBeat;
    cx::SplitKind split = cx::SplitKind::Channel;
    int32_t splitNote = 60;
    int32_t into = -1;  // the merge's destination; -1 for a new track
    bool deleteSources = false;
    // The times inside these parameters are filled in on a copy when the operation runs, from the
    // song's From and To and the start field below.
    cx::ReplicateParams replicate;
    int64_t start = -1;  // replicate's starting time, paste-selection's start; -1: To / From
    cx::FillRamp fill;
    bool anyway = false;
    cx::TrackSelectParams select;
    cx::TrackAdjustments adjust;
    bool permanent = false;
    bool cut = false;
    bool trackChannel = false;
    std::string clip;
};

// Every operation's parameters, at their first-use defaults for the song read.
struct OpValues {
    explicit OpValues(const Song& song)
        : layout(song),
          quantize(cx::QuantizeDefaults(song.ticksPerBeat)),
          swing(cx::SwingDefaults(song.ticksPerBeat)) {
        // The key field numbers the major keys 0 to 14. A song key above that has no place in the
        // list, so the field starts at 7, C major: a stored 14 is kept, a stored 15 becomes 7.
        transpose.key = song.songKey <= 14 ? song.songKey : 7;
    }
    LayoutValues layout;
    cx::QuantizeParams quantize;
    cx::SwingParams swing;
    cx::HumanizeParams humanize;
    cx::TransposeParams transpose;
    cx::TransformParams transform;
    cx::ChannelChoice changeChannel;
    cx::ChannelChoice filterChannel;
    cx::FilterEventsParams filterEvents;
};

// A refusal: the text the dialog would show.
using Refusal = std::optional<std::string>;
using Get = std::function<int64_t(const OpValues&)>;
using Set = std::function<void(OpValues&, int64_t)>;

// One KEY=VALUE field of an operation. PrintKeys uses range and shown, Op uses set, so the help
// and the parser work from the same entry. set stores the value and returns nothing on success;
// otherwise it returns the text of the refusal. The name and help pointers are not owned and must
// outlive the table, as string literals do.
struct Key {
    const char* name;
    const char* help;
    std::function<std::string(const Song&)> range;  // as --help lists it
    std::function<std::string(const Song&, const OpValues&)> shown;
    std::function<Refusal(const Song&, OpValues&, std::string_view)> set;
};

// Reads a whole text as a decimal number or gives nothing. from_chars does not accept a plus sign,
// so one is removed first and +5 reads as 5. An empty text, trailing characters as in 12x and a
// number beyond 64 bits all give nothing, so callers need no further test of the syntax.
std::optional<int64_t> Number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

std::string Joined(const std::vector<const char*>& names) {
    std::string all;
    for (const char* n : names) all += std::string(all.empty() ? "" : "|") + n;
    return all;
}

// Builds a field whose limits depend on the song, which is why the range is a function and not a
// pair of numbers. PrintKeys calls it with a default song, set with the song that was read. The
// closures capture the functions by value, because the Key lives on after these parameters are
// gone.
Key IntKey(const char* name, const char* help, std::function<IntRange(const Song&)> range, Get get,
           Set set) {
    return {name, help,
            [range](const Song& s) {
                return std::to_string(range(s).min) + ".." + std::to_string(range(s).max);
            },
            [get](const Song&, const OpValues& v) { return std::to_string(get(v)); },
            [range, set](const Song& s, OpValues& v, std::string_view text) -> Refusal {
                // The spin field's own rule: a number in its range, or the range's message.
                const std::optional<int64_t> n = Number(text);
                // The empty case is tested first, so Contains always has a number to look at. Text
                // that is no number and a number out of range get the same message.
                if (!n || !range(s).Contains(*n)) return cx::RangeMessage(range(s));
                set(v, *n);
                return std::nullopt;
            }};
}

// Wraps a constant range in a function that ignores the song, so that fixed and song-dependent
// fields share the parsing and refusal code of IntKey.
Key FixedKey(const char* name, const char* help, IntRange range, Get get, Set set) {
    return IntKey(
        name, help, [range](const Song&) { return range; }, std::move(get), std::move(set));
}

// Builds a field that takes one word from a list. What is stored is the word's position, which the
// setters cast to an enum or a flag: with off and on, on stores 1. The order of names must
// therefore follow the numbering of the type behind the field. The comparison is exact, including
// case.
Key ChoiceKey(const char* name, const char* help, std::vector<const char*> names, Get get,
              Set set) {
    return {name, help, [names](const Song&) { return Joined(names); },
            [names, get](const Song&, const OpValues& v) {
                // The stored value indexes the list directly, so get must return a position inside
                // names, for the defaults as well.
                return std::string(names[static_cast<size_t>(get(v))]);
            },
            [names, name, set](const Song&, OpValues& v, std::string_view text) -> Refusal {
                for (size_t i = 0; i < names.size(); ++i)
                    if (text == names[i]) {
                        set(v, static_cast<int64_t>(i));
                        return std::nullopt;
                    }
                return std::string(name) + " must be one of " + Joined(names);
            }};
}

// Runs parallel to cx::kNoteValues: the position of a name here picks the divisor there, and
// NoteValueIndex results are looked up here. Changing the order of one list without the other
// would give a name the wrong length.
const std::vector<const char*> kNoteNames = {"whole",     "half",          "quarter",     "eighth",
                                             "sixteenth", "thirty-second", "sixty-fourth"};

// The note-value list beside a ticks field: choosing one sets the ticks.
Key NoteKey(Get ticks, Set setTicks) {
    // This key has no value of its own; it reads and writes the ticks of the field beside it. Keys
    // are applied in command-line order, so with ticks=100 note=eighth the eighth's length
    // remains, and with the two swapped 100 remains.
    return {"note", "sets ticks to the note value's length",
            [](const Song&) { return Joined(kNoteNames); },
            [ticks](const Song& s, const OpValues& v) {
                const int i = cx::NoteValueIndex(s.ticksPerBeat, static_cast<int32_t>(ticks(v)));
                // A negative index means that the ticks equal no listed note value, as after a
                // freely chosen number, and must not reach the array.
                return std::string(i < 0 ? "(none)" : kNoteNames[static_cast<size_t>(i)]);
            },
            [setTicks](const Song& s, OpValues& v, std::string_view text) -> Refusal {
                for (size_t i = 0; i < kNoteNames.size(); ++i)
                    if (text == kNoteNames[i]) {
                        setTicks(v, cx::NoteValueTicks(s.ticksPerBeat, cx::kNoteValues[i].divisor));
                        return std::nullopt;
                    }
                return std::string("note must be one of ") + Joined(kNoteNames);
            }};
}

const std::vector<const char*> kOnOff = {"off", "on"};

// One row of the table behind op. Op applies the keys, asks check whether the values fit together,
// and then calls run. All rows share one run signature, so an operation that has no use for the
// region, the values or the random numbers leaves that parameter unnamed.
struct Operation {
    const char* name;
    const char* caption;
    std::vector<Key> keys;
    // What keeps the dialog's OK disabled; nothing when OK may be pressed.
    std::function<Refusal(const OpValues&)> check;
    // Receives the song to change, the track numbers from ParseTracks, the region, the parsed
    // values and the generator. Op saves the song unless the report says that the operation
    // failed.
    std::function<cx::OpReport(Song&, const std::vector<int>&, cx::OperationRegion, OpValues&,
                               cx::HumanizeRandom&)>
        run;
};

Refusal Fine(const OpValues&) {
    return std::nullopt;
}

// Equal channels are in order: from=3 through=3 covers one channel. The pair is judged after all
// keys are read, so either end may come first on the command line.
Refusal ChannelOrder(const cx::ChannelChoice& p) {
    if (p.through < p.from) return std::string("The through channel must not be below the first");
    return std::nullopt;
}

// Narrows the 64-bit number that the setters receive. Number reads 64 bits so that a large input
// fails the field's range test instead of wrapping into the range, and the range tests run before
// the cast.
int32_t I32(int64_t v) {
    return static_cast<int32_t>(v);
}

IntRange QuantizeTicks(const Song& s) {
    return cx::QuantizeIntervalRange(s.ticksPerBeat);
}
IntRange SwingTicks(const Song& s) {
    return cx::SwingIntervalRange(s.ticksPerBeat);
}
IntRange HumanizeTicks(const Song& s) {
    return cx::HumanizeTicksRange(s.ticksPerBeat);
}

// The order gives the numeric value of cx::TransformKind, because the setters cast the position to
// that type. FillKindNames also relies on it by taking the first six.
std::vector<const char*> TransformKindNames() {
    return {"velocity",   "keypressure", "control", "channelpressure",
            "pitchwheel", "tempo",       "time",    "length"};
}

// The amount to add, in the form of the kind chosen; keys are read in order, so the kind
// goes first on the command line.
Key AmountKey() {
    return {"add", "amount to add: tempo as 1.05, time and length as beats:ticks or /n",
            [](const Song&) { return std::string("a value in the kind's form"); },
            [](const Song& s, const OpValues& v) {
                return cx::FormatTransformAmount(s, v.transform.kind, v.transform.amount);
            },
            [](const Song& s, OpValues& v, std::string_view text) -> Refusal {
                // The kind held in the values at this moment decides how the text is read, so
                // add=1.05 is a tempo only if kind=tempo stood before it.
                const std::optional<int32_t> amount =
                    cx::ParseTransformAmount(s, v.transform.kind, text);
                if (!amount) return "\"" + std::string(text) + "\" is not an amount of this kind";
                v.transform.amount = *amount;
                return std::nullopt;
            }};
}

// Builds the delete field from cx::kFilterTypes, which supplies the names in the help, the words
// accepted and the bits stored. A type added to that table therefore appears in all three without
// a change here.
Key FilterTypesKey() {
    std::vector<const char*> names;
    for (const cx::FilterTypeInfo& info : cx::kFilterTypes) names.push_back(info.key);
    return {"delete", "comma-separated types of events to delete",
            [names](const Song&) { return Joined(names); },
            [](const Song&, const OpValues& v) {
                std::string shown;
                for (const cx::FilterTypeInfo& info : cx::kFilterTypes)
                    if (v.filterEvents.types & info.bit)
                        shown += std::string(shown.empty() ? "" : ",") + info.key;
                return shown.empty() ? std::string("(none)") : shown;
            },
            [names](const Song&, OpValues& v, std::string_view text) -> Refusal {
                // Starts from no types, so a second delete= replaces the first one instead of
                // adding to it. Empty text skips the loop and leaves the mask at 0, which the
                // check of filter-events then refuses.
                v.filterEvents.types = 0;
                while (!text.empty()) {
                    const size_t comma = text.find(',');
                    // Without a comma the position is npos, and substr then takes the rest of the
                    // text, so the last name needs no separate case.
                    const std::string_view one = text.substr(0, comma);
                    bool known = false;
                    for (const cx::FilterTypeInfo& info : cx::kFilterTypes)
                        if (one == info.key) {
                            // The | operator widens both sides to int, hence the cast back to the
                            // 16-bit mask. Setting a bit twice changes nothing, so a repeated name
                            // is harmless.
                            v.filterEvents.types =
                                static_cast<uint16_t>(v.filterEvents.types | info.bit);
                            known = true;
                        }
                    if (!known) return "delete takes " + Joined(names);
                    // Moves past the comma, or empties the text to end the loop. A single comma at
                    // the end also leaves empty text and is accepted.
                    text = comma == std::string_view::npos ? "" : text.substr(comma + 1);
                }
                return std::nullopt;
            }};
}

// A number in its range, or "any".
Key AnyKey(const char* name, const char* help, IntRange range, int64_t any, Get get, Set set) {
    // Starts from an ordinary fixed field and replaces its range, shown and set functions, so that
    // plain numbers keep the usual range rule and message while the word any is handled beside
    // them.
    Key key = FixedKey(name, help, range, get, set);
    // Copies the number setter before key.set is overwritten below. The new setter passes
    // everything but the word any to this copy; calling key.set instead would lead back to itself.
    auto number = key.set;
    key.range = [range](const Song&) {
        return std::to_string(range.min) + ".." + std::to_string(range.max) + "|any";
    };
    key.shown = [get, any](const Song&, const OpValues& v) {
        // The stored marker prints as the word that selects it, so the default in the help can be
        // typed back.
        return get(v) == any ? std::string("any") : std::to_string(get(v));
    };
    key.set = [number, set, any](const Song& s, OpValues& v, std::string_view text) -> Refusal {
        // The word any stores the marker without the range test, so the marker need not lie inside
        // the field's range.
        if (text != "any") return number(s, v, text);
        set(v, any);
        return std::nullopt;
    };
    return key;
}

// Declared here because MakeOperations calls it, while its definition follows the helpers it uses
// further down.
void AddLayoutOperations(std::vector<Operation>& ops);

std::vector<Operation> MakeOperations() {
    using R = cx::OperationRegion;
    // Builds the whole table; this function adds the timing and value operations itself and
    // AddLayoutOperations appends the others. The closures hold no song and no values: these
    // arrive as arguments at each call, so one table serves both the help and a run.
    std::vector<Operation> ops;
    ops.push_back({"quantize",
                   "Track Quantize",
                   {IntKey(
                        "ticks", "the grid in ticks (or (ticks))", QuantizeTicks,
                        [](const OpValues& v) { return v.quantize.interval; },
                        [](OpValues& v, int64_t n) { v.quantize.interval = I32(n); }),
                    NoteKey([](const OpValues& v) { return v.quantize.interval; },
                            [](OpValues& v, int64_t n) { v.quantize.interval = I32(n); }),
                    FixedKey(
                        "accuracy", "Accuracy %", cx::kQuantizeAccuracyRange,
                        [](const OpValues& v) { return v.quantize.accuracy; },
                        [](OpValues& v, int64_t n) { v.quantize.accuracy = I32(n); }),
                    ChoiceKey(
                        "lengths", "Note Lengths should be", {"unaffected", "aligned", "equal"},
                        [](const OpValues& v) { return static_cast<int64_t>(v.quantize.lengths); },
                        [](OpValues& v, int64_t n) { v.quantize.lengths = cx::LengthRule(n); })},
                   Fine,
                   [](Song& s, const std::vector<int>& t, R r, OpValues& v, cx::HumanizeRandom&) {
                       return cx::Quantize(s, t, r, v.quantize);
                   }});
    ops.push_back({"swing",
                   "Track Swing",
                   {FixedKey(
                        "percentage", "Swing Percentage", cx::kSwingPercentageRange,
                        [](const OpValues& v) { return v.swing.percentage; },
                        [](OpValues& v, int64_t n) { v.swing.percentage = I32(n); }),
                    IntKey(
                        "ticks", "Based on, in ticks (or:)", SwingTicks,
                        [](const OpValues& v) { return v.swing.interval; },
                        [](OpValues& v, int64_t n) { v.swing.interval = I32(n); }),
                    NoteKey([](const OpValues& v) { return v.swing.interval; },
                            [](OpValues& v, int64_t n) { v.swing.interval = I32(n); }),
                    ChoiceKey(
                        "durations", "Swing Note Durations", kOnOff,
                        [](const OpValues& v) { return int64_t{v.swing.durations}; },
                        [](OpValues& v, int64_t n) { v.swing.durations = n != 0; })},
                   Fine,
                   [](Song& s, const std::vector<int>& t, R r, OpValues& v, cx::HumanizeRandom&) {
                       return cx::Swing(s, t, r, v.swing);
                   }});
    ops.push_back(
        {"humanize",
         "Track Humanize",
         {IntKey(
              "start", "Start Time (ticks)", HumanizeTicks,
              [](const OpValues& v) { return v.humanize.startTime; },
              [](OpValues& v, int64_t n) { v.humanize.startTime = I32(n); }),
          FixedKey(
              "velocity", "Velocity", cx::kHumanizeVelocityRange,
              [](const OpValues& v) { return v.humanize.velocity; },
              [](OpValues& v, int64_t n) { v.humanize.velocity = I32(n); }),
          IntKey(
              "length", "Note Length (ticks)", HumanizeTicks,
              [](const OpValues& v) { return v.humanize.length; },
              [](OpValues& v, int64_t n) { v.humanize.length = I32(n); })},
         Fine,
         [](Song& s, const std::vector<int>& t, R r, OpValues& v, cx::HumanizeRandom& random) {
             // The one row that uses the generator. Op seeds a new generator for each run, so the
             // same seed begins the same sequence of numbers.
             return cx::Humanize(s, t, r, v.humanize, random);
         }});
    // The fields are independent: setting semitones or tones does not change mode. All of them go
    // to cx::Transpose together, with the mode among them.
    ops.push_back({"transpose",
                   "Track Transpose",
                   {ChoiceKey(
                        "mode", "Number of Semitones or In Key", {"semitones", "inkey"},
                        [](const OpValues& v) { return static_cast<int64_t>(v.transpose.mode); },
                        [](OpValues& v, int64_t n) { v.transpose.mode = cx::TransposeMode(n); }),
                    FixedKey(
                        "semitones", "Number of Semitones", cx::kTransposeSemitonesRange,
                        [](const OpValues& v) { return v.transpose.semitones; },
                        [](OpValues& v, int64_t n) { v.transpose.semitones = I32(n); }),
                    FixedKey(
                        "tones", "Number of Tones (in key)", cx::kTransposeTonesRange,
                        [](const OpValues& v) { return v.transpose.tones; },
                        [](OpValues& v, int64_t n) { v.transpose.tones = I32(n); }),
                    FixedKey(
                        "key", "Song Key, 0 Cb major .. 7 C major .. 14 C# major",
                        cx::kSongKeyRange, [](const OpValues& v) { return v.transpose.key; },
                        [](OpValues& v, int64_t n) { v.transpose.key = I32(n); })},
                   Fine,
                   [](Song& s, const std::vector<int>& t, R r, OpValues& v, cx::HumanizeRandom&) {
                       return cx::Transpose(s, t, r, v.transpose);
                   }});
    ops.push_back({"transform",
                   "Track Transform",
                   {ChoiceKey(
                        "kind", "Transform (reset the amount to 0)", TransformKindNames(),
                        [](const OpValues& v) { return static_cast<int64_t>(v.transform.kind); },
                        [](OpValues& v, int64_t n) {
                            // An amount is held in the units of its kind, so the old one would
                            // mean something else after a change. It drops to 0, and add must
                            // follow kind on the command line: add=5 kind=velocity ends with 0.
                            v.transform.kind = cx::TransformKind(n);
                            v.transform.amount = 0;
                        }),
                    FixedKey(
                        "controller", "Controller (for kind=control)", cx::kControllerRange,
                        [](const OpValues& v) { return v.transform.controller; },
                        [](OpValues& v, int64_t n) { v.transform.controller = I32(n); }),
                    AmountKey(),
                    FixedKey(
                        "multiply", "Multiplying by", cx::kTransformMultiplierRange,
                        [](const OpValues& v) { return v.transform.multiplier; },
                        [](OpValues& v, int64_t n) { v.transform.multiplier = I32(n); }),
                    FixedKey(
                        "divide", "then Dividing by", cx::kTransformDivisorRange,
                        [](const OpValues& v) { return v.transform.divisor; },
                        [](OpValues& v, int64_t n) { v.transform.divisor = I32(n); })},
                   Fine,
                   [](Song& s, const std::vector<int>& t, R r, OpValues& v, cx::HumanizeRandom&) {
                       return cx::Transform(s, t, r, v.transform);
                   }});
    ops.push_back({"change-channel",
                   "Track Change Channel",
                   {FixedKey(
                        "set", "Set the channel to", cx::kChannelRange,
                        [](const OpValues& v) { return v.changeChannel.newChannel; },
                        [](OpValues& v, int64_t n) { v.changeChannel.newChannel = I32(n); }),
                    FixedKey(
                        "from", "For events on channel", cx::kChannelRange,
                        [](const OpValues& v) { return v.changeChannel.from; },
                        [](OpValues& v, int64_t n) { v.changeChannel.from = I32(n); }),
                    FixedKey(
                        "through", "Through channel", cx::kChannelRange,
                        [](const OpValues& v) { return v.changeChannel.through; },
                        [](OpValues& v, int64_t n) { v.changeChannel.through = I32(n); })},
                   [](const OpValues& v) { return ChannelOrder(v.changeChannel); },
                   [](Song& s, const std::vector<int>& t, R r, OpValues& v, cx::HumanizeRandom&) {
                       return cx::ChangeChannel(s, t, r, v.changeChannel);
                   }});
    ops.push_back({"filter-channel",
                   "Track Filter Channel",
                   {FixedKey(
                        "from", "Delete all events on channel", cx::kChannelRange,
                        [](const OpValues& v) { return v.filterChannel.from; },
                        [](OpValues& v, int64_t n) { v.filterChannel.from = I32(n); }),
                    FixedKey(
                        "through", "Through to channel", cx::kChannelRange,
                        [](const OpValues& v) { return v.filterChannel.through; },
                        [](OpValues& v, int64_t n) { v.filterChannel.through = I32(n); })},
                   [](const OpValues& v) { return ChannelOrder(v.filterChannel); },
                   [](Song& s, const std::vector<int>& t, R r, OpValues& v, cx::HumanizeRandom&) {
                       // A ChannelChoice also holds a new channel, which filtering has no use for,
                       // so the two ends of the range are passed by themselves.
                       return cx::FilterChannel(s, t, r, v.filterChannel.from,
                                                v.filterChannel.through);
                   }});
    ops.push_back(
        {"filter-events",
         "Track Filter Events",
         {FilterTypesKey(),
          AnyKey(
              "note", "the key-pressure note", {0, 127}, cx::kAnyNote,
              [](const OpValues& v) { return v.filterEvents.keyPressureNote; },
              [](OpValues& v, int64_t n) { v.filterEvents.keyPressureNote = I32(n); }),
          AnyKey(
              "controller", "the control-change number", cx::kControllerRange, cx::kAnyController,
              [](const OpValues& v) { return v.filterEvents.controller; },
              [](OpValues& v, int64_t n) { v.filterEvents.controller = I32(n); })},
         [](const OpValues& v) -> Refusal {
             // An empty delete= is accepted by its own key and leaves no bit set, so the test has
             // to wait until all keys are applied.
             if (v.filterEvents.types == 0) return std::string("Tick at least one type of event");
             return std::nullopt;
         },
         [](Song& s, const std::vector<int>& t, R r, OpValues& v, cx::HumanizeRandom&) {
             return cx::FilterEvents(s, t, r, v.filterEvents);
         }});
    AddLayoutOperations(ops);
    return ops;
}

void SelectForCommandLine(Song& song, const std::vector<int>& tracks);

// A time field: measure.beat:tick or beats:ticks; "to" or "from" for the song's To or From.
Key TimeKey(const char* name, const char* help, int64_t LayoutValues::*field) {
    return {name, help, [](const Song&) { return std::string("a time, or from|to"); },
            [field](const Song& s, const OpValues& v) {
                // The field is 64 bits wide so that -1 can mark a time that was not given without
                // taking a value away from the 32-bit times.
                const int64_t t = v.layout.*field;
                return t < 0 ? std::string("(From or To)")
                             : cx::FormatTime(s, static_cast<int32_t>(t), true);
            },
            [field](const Song& s, OpValues& v, std::string_view text) -> Refusal {
                v.layout.*field = text == "from" ? s.fromTime
                                  : text == "to" ? s.toTime
                                                 : cx::ParseTime(s, text, true);
                return std::nullopt;
            }};
}

Key OnOffKey(const char* name, const char* help, bool LayoutValues::*field) {
    // The positions in kOnOff are 0 and 1, so the choice index converts directly to and from the
    // flag. The member pointer says which flag of LayoutValues this key owns.
    return ChoiceKey(
        name, help, kOnOff, [field](const OpValues& v) { return int64_t{v.layout.*field}; },
        [field](OpValues& v, int64_t n) { v.layout.*field = n != 0; });
}

// Equal times are refused as well, since the section between them would be empty. The run
// functions call this, not check, because check receives the values but not the song that holds
// the times.
Refusal FromBeforeTo(const Song& s) {
    if (s.fromTime >= s.toTime) return std::string("--from must be before --to");
    return std::nullopt;
}

// Runs an operation that needs From before To, or says why not.
cx::OpReport Refused(const std::string& text) {
    // Prints the reason and returns a failed report; the song is not touched. Run functions return
    // this directly, and Op then stops before it writes OUT.
    std::fprintf(stderr, "cxtool: %s\n", text.c_str());
    cx::OpReport report;
    report.result = 1;
    return report;
}

// Makes the first listed track current and returns its number, for operations that work on a
// single track: with --tracks 3,5 that is track 3. With an empty list the song's current track
// stays.
int CurrentOf(Song& s, const std::vector<int>& tracks) {
    const int track = tracks.empty() ? s.currentTrack : tracks.front();
    cx::SetCurrentTrack(s, track);
    return track;
}

// Gives the number that the copy and paste calls take to identify the running program. The cast
// keeps the low 16 bits of the process id: 70000 becomes 4464.
uint16_t ThisRun() {
    // Each run is a program of its own: WAVE events only travel within one song's waves.
    return static_cast<uint16_t>(::getpid());
}

// The position of a key in cx::kSelectTypes becomes the stored event type, so this list keeps the
// table's order and leaves nothing out.
std::vector<const char*> SelectTypeNames() {
    std::vector<const char*> names;
    for (const cx::SelectTypeInfo& info : cx::kSelectTypes) names.push_back(info.key);
    return names;
}

std::vector<const char*> FillKindNames() {
    const std::vector<const char*> all = TransformKindNames();
    // Takes velocity to tempo and leaves out time and length, the last two. It depends on the
    // order in TransformKindNames: a kind inserted among the first six there would push tempo out
    // of the fills.
    return {all.begin(), all.begin() + 6};
}

void AddSectionOperations(std::vector<Operation>& ops);

void AddLayoutOperations(std::vector<Operation>& ops) {
    using R = cx::OperationRegion;
    // The region parameter is unnamed, so --region does not reach the split, which works on one
    // track.
    ops.push_back({"split",
                   "Track Split",
                   {ChoiceKey(
                        "by", "Split Track by", {"channel", "type", "note", "atnote"},
                        [](const OpValues& v) { return static_cast<int64_t>(v.layout.split); },
                        [](OpValues& v, int64_t n) { v.layout.split = cx::SplitKind(n); }),
                    FixedKey(
                        "note", "At Note (a key number)", cx::kNoteRange,
                        [](const OpValues& v) { return v.layout.splitNote; },
                        [](OpValues& v, int64_t n) { v.layout.splitNote = I32(n); })},
                   Fine,
                   [](Song& s, const std::vector<int>& t, R, OpValues& v, cx::HumanizeRandom&) {
                       // CurrentOf both makes the first listed track current and supplies its
                       // number as the last argument. The note is passed whichever way of
                       // splitting is chosen.
                       return cx::SplitCurrentTrack(s, v.layout.split,
                                                    static_cast<uint8_t>(v.layout.splitNote),
                                                    CurrentOf(s, t));
                   }});
    ops.push_back({"merge",
                   "Track Merge",
                   {FixedKey(
                        "into", "Into Track (-1 for a new track)", {-1, cx::kMaxTracks - 1},
                        [](const OpValues& v) { return v.layout.into; },
                        [](OpValues& v, int64_t n) { v.layout.into = I32(n); }),
                    OnOffKey("delete", "Delete Source Tracks", &LayoutValues::deleteSources)},
                   Fine,
                   [](Song& s, const std::vector<int>& t, R, OpValues& v, cx::HumanizeRandom&) {
                       // -1 becomes the index just past the last track, which stands for a new
                       // one: in a song of 4 tracks that is 4.
                       const int into = v.layout.into < 0 ? s.trackCount : v.layout.into;
                       // The key's fixed range cannot know how many tracks the song has, so the
                       // upper limit is tested here. With 4 tracks, into=4 still means a new track
                       // and into=5 is refused.
                       if (into > s.trackCount) return Refused("into names no track of the song");
                       return cx::MergeTracks(s, t, into, v.layout.deleteSources);
                   }});
    ops.push_back({"replicate",
                   "Track Replicate",
                   {TimeKey("start", "Starting Time (To by default)", &LayoutValues::start),
                    FixedKey(
                        "copies", "Number to Replicate", cx::kReplicateCopiesRange,
                        [](const OpValues& v) { return v.layout.replicate.copies; },
                        [](OpValues& v, int64_t n) { v.layout.replicate.copies = I32(n); })},
                   Fine,
                   [](Song& s, const std::vector<int>& t, R r, OpValues& v, cx::HumanizeRandom&) {
                       if (const Refusal refused = FromBeforeTo(s)) return Refused(*refused);
                       // A copy takes the times, so the parsed values stay as the user gave them.
                       cx::ReplicateParams p = v.layout.replicate;
                       p.from = s.fromTime;
                       p.to = s.toTime;
                       // Without start= the copies begin where the section ends: From 0 and To
                       // 1920 put the first one at 1920.
                       p.start =
                           v.layout.start < 0 ? s.toTime : static_cast<uint32_t>(v.layout.start);
                       return cx::Replicate(s, t, r, p);
                   }});
    ops.push_back({"clear-section",
                   "Track Clear Section",
                   {},
                   Fine,
                   [](Song& s, const std::vector<int>& t, R, OpValues&, cx::HumanizeRandom&) {
                       if (const Refusal refused = FromBeforeTo(s)) return Refused(*refused);
                       // The section's bounds are passed explicitly, so --region plays no part in
                       // this call; the test before it makes sure that they enclose something.
                       return cx::ClearSection(s, t, s.fromTime, s.toTime);
                   }});
    ops.push_back(
        {"controller-fill",
         "Track Controller Fill",
         {ChoiceKey(
              "kind", "Controller (sets the values to the kind's range)", FillKindNames(),
              [](const OpValues& v) { return static_cast<int64_t>(v.layout.fill.kind); },
              [](OpValues& v, int64_t n) {
                  // Each kind has its own value range, so both ends are set to the full range of
                  // the new kind. from-value and to-value must follow kind on the command line, or
                  // this overwrites them.
                  v.layout.fill.kind = cx::TransformKind(n);
                  v.layout.fill.startValue = cx::FillValueRange(v.layout.fill.kind).min;
                  v.layout.fill.endValue = cx::FillValueRange(v.layout.fill.kind).max;
              }),
          FixedKey(
              "channel", "Channel", cx::kChannelRange,
              [](const OpValues& v) { return v.layout.fill.channel; },
              [](OpValues& v, int64_t n) { v.layout.fill.channel = I32(n); }),
          FixedKey(
              "number", "Controller # or Key", cx::kControllerRange,
              [](const OpValues& v) { return v.layout.fill.number; },
              [](OpValues& v, int64_t n) { v.layout.fill.number = I32(n); }),
          IntKey(
              "from-value", "Value at the Starting Time",
              [](const Song&) {
                  // The key accepts these bounds whatever the kind is. The kind's own range is
                  // applied in the check below, when all keys have been read.
                  return cx::IntRange{-8192, 8191};
              },
              [](const OpValues& v) { return v.layout.fill.startValue; },
              [](OpValues& v, int64_t n) { v.layout.fill.startValue = I32(n); }),
          IntKey(
              "to-value", "Value at the Ending Time",
              [](const Song&) {
                  return cx::IntRange{-8192, 8191};
              },
              [](const OpValues& v) { return v.layout.fill.endValue; },
              [](OpValues& v, int64_t n) { v.layout.fill.endValue = I32(n); }),
          FixedKey(
              "count", "Number of Events to Insert (0 automatic)", {0, 999},
              [](const OpValues& v) { return v.layout.fill.count; },
              [](OpValues& v, int64_t n) { v.layout.fill.count = I32(n); }),
          OnOffKey("anyway", "fill although the track is the wrong one", &LayoutValues::anyway)},
         [](const OpValues& v) -> Refusal {
             const cx::FillRamp& f = v.layout.fill;
             // Taken from the kind as it finally stands, so a value set before or after the kind
             // is judged by the same range.
             const cx::IntRange range = cx::FillValueRange(f.kind);
             if (!range.Contains(f.startValue) || !range.Contains(f.endValue))
                 return cx::RangeMessage(range);
             // The count key admits 0 to 999, with 0 for automatic. One event cannot carry both
             // the start and the end value of the ramp, so 1 is refused here.
             if (f.count == 1) return cx::RangeMessage(cx::kFillCountRange);
             return std::nullopt;
         },
         [](Song& s, const std::vector<int>& t, R, OpValues& v, cx::HumanizeRandom&) {
             if (const Refusal refused = FromBeforeTo(s)) return Refused(*refused);
             const int track = CurrentOf(s, t);
             // Null means that the fill raises no question for this track. Otherwise the text is
             // what the dialog would ask before going on.
             const char* question = cx::FillQuestion(s, track, v.layout.fill.kind);
             // Nobody can answer the question here, so it becomes a refusal that names the key for
             // going ahead. With anyway=on the question is passed over.
             if (question && !v.layout.anyway)
                 return Refused(std::string(question) + " (anyway=on)");
             // The ramp's times come from the song's From and To, set on a copy just before the
             // call.
             cx::FillRamp p = v.layout.fill;
             p.startTime = s.fromTime;
             p.endTime = s.toTime;
             return cx::ControllerFill(s, track, p);
         }});
    ops.push_back(
        {"select",
         "Track Select",
         {ChoiceKey(
              "type", "Event Type (resets the ranges)", SelectTypeNames(),
              [](const OpValues& v) { return int64_t{v.layout.select.type}; },
              [](OpValues& v, int64_t n) {
                  // The meaning of the ranges depends on the event type, so a change of type sets
                  // them anew. low, high, low2 and high2 must follow type on the command line, or
                  // the reset discards them.
                  v.layout.select.type = I32(n);
                  cx::ResetSelectRanges(v.layout.select, v.layout.ticksPerBeat);
              }),
          FixedKey(
              "low-channel", "Channel Range", cx::kSelectChannelRange,
              [](const OpValues& v) { return v.layout.select.lowChannel; },
              [](OpValues& v, int64_t n) { v.layout.select.lowChannel = I32(n); }),
          FixedKey(
              "high-channel", "to", cx::kSelectChannelRange,
              [](const OpValues& v) { return v.layout.select.highChannel; },
              [](OpValues& v, int64_t n) { v.layout.select.highChannel = I32(n); }),
          FixedKey(
              "low", "the first range", {-8192, 8191},
              [](const OpValues& v) { return v.layout.select.low; },
              [](OpValues& v, int64_t n) { v.layout.select.low = I32(n); }),
          FixedKey(
              "high", "to", {-8192, 8191}, [](const OpValues& v) { return v.layout.select.high; },
              [](OpValues& v, int64_t n) { v.layout.select.high = I32(n); }),
          FixedKey(
              "low2", "the second range", {0, 127},
              [](const OpValues& v) { return v.layout.select.low2; },
              [](OpValues& v, int64_t n) { v.layout.select.low2 = I32(n); }),
          FixedKey(
              "high2", "to", {1, 127}, [](const OpValues& v) { return v.layout.select.high2; },
              [](OpValues& v, int64_t n) { v.layout.select.high2 = I32(n); })},
         [](const OpValues& v) -> Refusal {
             // Whether a pair is in order can be judged only with both ends known. Testing this in
             // the single keys would refuse a low given before its matching high.
             if (!cx::SelectPairsInOrder(v.layout.select))
                 return std::string("A range is out of order");
             return std::nullopt;
         },
         [](Song& s, const std::vector<int>& t, R, OpValues& v, cx::HumanizeRandom&) {
             // Called for its effect on the song: SelectTrackEvents gets no track number, so the
             // first listed track has to be made current beforehand.
             CurrentOf(s, t);
             cx::TrackSelectParams p = v.layout.select;
             p.fromTime = s.fromTime;
             p.toTime = s.toTime;
             const cx::OpReport report = cx::SelectTrackEvents(s, p);
             // The general line printed by Op counts tracks, so the number of events is reported
             // here, after the selection has been made.
             std::printf("select: %u event(s) selected\n", cx::SelectionCount(s));
             return report;
         }});
    ops.push_back({"adjust",
                   "Track Adjustments",
                   {FixedKey(
                        "velocity", "Velocity Adjust by", cx::kVelocityAdjustRange,
                        [](const OpValues& v) { return v.layout.adjust.velocityAdjust; },
                        [](OpValues& v, int64_t n) { v.layout.adjust.velocityAdjust = I32(n); }),
                    FixedKey(
                        "transpose", "Semitones to Transpose", cx::kAdjustTransposeRange,
                        [](const OpValues& v) { return v.layout.adjust.transpose; },
                        [](OpValues& v, int64_t n) { v.layout.adjust.transpose = I32(n); }),
                    FixedKey(
                        "delay", "Initial Delay Time in ticks", {0, INT32_MAX},
                        [](const OpValues& v) { return v.layout.adjust.delay; },
                        [](OpValues& v, int64_t n) { v.layout.adjust.delay = I32(n); }),
                    FixedKey(
                        "loops", "Number of Loops", cx::kLoopsRange,
                        [](const OpValues& v) { return v.layout.adjust.loops; },
                        [](OpValues& v, int64_t n) { v.layout.adjust.loops = I32(n); }),
                    OnOffKey("permanent", "Make changes Permanent", &LayoutValues::permanent)},
                   Fine,
                   [](Song& s, const std::vector<int>& t, R, OpValues& v, cx::HumanizeRandom&) {
                       // Both functions take the same adjustments, and permanent decides which is
                       // called. The region is not passed to either.
                       return v.layout.permanent
                                  ? cx::MakeAdjustmentsPermanent(s, t, v.layout.adjust)
                                  : cx::SetAdjustments(s, t, v.layout.adjust);
                   }});
    ops.push_back({"info",
                   "Track Information",
                   {},
                   Fine,
                   [](Song& s, const std::vector<int>& t, R, OpValues&, cx::HumanizeRandom&) {
                       // Reports on one track, the first listed, even when --tracks names several.
                       const int track = CurrentOf(s, t);
                       const cxtool::OpPatchNames names = cxtool::LoadOpPatchNames();
                       for (const std::string& line :
                            cx::TrackInformation(s, track, names.sets, names.patchBase))
                           std::printf("%s\n", line.c_str());
                       // A default report carries no failure, so Op goes on and writes OUT
                       // although nothing was adjusted.
                       return cx::OpReport{};
                   }});
    // Appends the remaining rows to the same vector, so FindOperation has one table to search.
    AddSectionOperations(ops);
}

void AddSectionOperations(std::vector<Operation>& ops) {
    using R = cx::OperationRegion;
    ops.push_back({"copy-section",
                   "Copy Section",
                   {OnOffKey("cut", "Cut: clear the section's events after copying them",
                             &LayoutValues::cut)},
                   Fine,
                   [](Song& s, const std::vector<int>& t, R, OpValues& v, cx::HumanizeRandom&) {
                       // Tested before anything is copied. The clip file is what carries the
                       // section to a later run, so without it the copied events would end with
                       // this process.
                       if (v.layout.clip.empty()) return Refused("copy-section needs --clip FILE");
                       // The copied events are not returned: SaveSectionClip is given a path and
                       // nothing else, so the two share the clipboard as common state and the copy
                       // must come first.
                       cx::OpReport report = cx::CopySection(s, t, v.layout.cut, ThisRun());
                       // A clip that could not be written turns the report into a failure. Op then
                       // leaves OUT unwritten, so a cut cannot save a song whose removed events
                       // are in no file.
                       if (!report.Failed() && !cxtool::SaveSectionClip(v.layout.clip))
                           report.result = 1;
                       return report;
                   }});
    ops.push_back({"paste-section",
                   "Paste Section",
                   {},
                   Fine,
                   [](Song& s, const std::vector<int>& t, R, OpValues& v, cx::HumanizeRandom&) {
                       if (v.layout.clip.empty()) return Refused("paste-section needs --clip FILE");
                       // Must come before PasteSection, which takes its events from the clipboard
                       // filled here. A new process has copied nothing itself.
                       if (!cxtool::LoadSectionClip(v.layout.clip))
                           return Refused("nothing pasted");
                       return cx::PasteSection(s, t, ThisRun());
                   }});
    ops.push_back({"remove-section",
                   "Delete Section",
                   {},
                   Fine,
                   [](Song& s, const std::vector<int>& t, R, OpValues&, cx::HumanizeRandom&) {
                       return cx::RemoveSection(s, t);
                   }});
    ops.push_back(
        {"copy-selection",
         "Copy Selection",
         {OnOffKey("cut", "Cut: delete the events after copying them", &LayoutValues::cut)},
         Fine,
         [](Song& s, const std::vector<int>& t, R, OpValues& v, cx::HumanizeRandom&) {
             if (v.layout.clip.empty()) return Refused("copy-selection needs --clip FILE");
             // Done whatever --region says, because CopySelection works on selected events. With
             // --region selected, Op has already made the same selection; setting the flags a
             // second time changes nothing.
             SelectForCommandLine(s, t);
             cx::OpReport report = cx::CopySelection(s, v.layout.cut, ThisRun());
             if (!report.Failed() && !cxtool::SaveSectionClip(v.layout.clip)) report.result = 1;
             return report;
         }});
    ops.push_back({"paste-selection",
                   "Paste",
                   {TimeKey("start", "Start Time (From by default)", &LayoutValues::start),
                    OnOffKey("channel", "Use Track's Channel", &LayoutValues::trackChannel)},
                   Fine,
                   [](Song& s, const std::vector<int>& t, R, OpValues& v, cx::HumanizeRandom&) {
                       if (v.layout.clip.empty())
                           return Refused("paste-selection needs --clip FILE");
                       if (!cxtool::LoadSectionClip(v.layout.clip))
                           return Refused("nothing pasted");
                       // Must come before s.Current() below, so that the channel test and the
                       // paste both work with the first listed track.
                       CurrentOf(s, t);
                       const uint32_t start =
                           v.layout.start < 0 ? s.fromTime : static_cast<uint32_t>(v.layout.start);
                       const cx::Track& track = s.Current();
                       // The track's channel can be used only if the track has a single one. In
                       // the other channel modes channel=on is dropped without a message.
                       const bool channel =
                           v.layout.trackChannel && (track.channelMode == cx::kOneChannel ||
                                                     track.channelMode == cx::kUserChannel);
                       return cx::PasteSelection(s, {start, channel}, ThisRun());
                   }});
}

// The table is built at the first call and never changed afterwards, so the returned pointer stays
// valid for the rest of the run. Null means an unknown name.
const Operation* FindOperation(std::string_view name) {
    static const std::vector<Operation> operations = MakeOperations();
    for (const Operation& op : operations)
        if (name == op.name) return &op;
    return nullptr;
}

// No file is read for the help. Limits that depend on the timebase are worked out for a default
// song, so they can differ for a song with other ticks per beat; the heading names the value used.
void PrintKeys(const Operation& op) {
    Song song;  // the defaults at the program's timebase
    const OpValues values(song);
    std::printf("cxtool op %s: the %s dialog's fields (ranges at %u ticks per beat)\n", op.name,
                op.caption, song.ticksPerBeat);
    for (const Key& key : op.keys)
        std::printf("  %-11s %-30s default %-10s %s\n", key.name, key.range(song).c_str(),
                    key.shown(song, values).c_str(), key.help);
}

// Returning false lets the parsers write the message and the failure in one return statement. Op
// uses it with a comma to print the message and return a number instead.
bool Refuse(const std::string& text) {
    std::fprintf(stderr, "cxtool: %s\n", text.c_str());
    return false;
}

// The parsed command line, before a song exists. The optional members tell an option that was not
// given from one with empty text, and the times stay text because reading them needs the song.
struct OpArguments {
    std::string in, out;
    std::optional<std::string> tracks, from, to, clip;
    cx::OperationRegion region = cx::OperationRegion::EntireTracks;
    uint32_t seed = 1;
    // A vector and not a map, because the keys are applied in this order and some setters reset
    // other fields. A repeated key is kept, and its later value is applied last.
    std::vector<std::pair<std::string, std::string>> values;
};

bool ParseOpArguments(const std::vector<std::string>& args, OpArguments& a) {
    std::vector<std::string> files;
    bool optionsEnded = false;
    // Starts at 1 because args[0] is the operation's name, which Op has already looked up.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded) {
            files.push_back(arg);
            continue;
        }
        if (arg == cxtool::kEndOfOptions) {
            optionsEnded = true;
            continue;
        }
        const bool withValue = arg == "--tracks" || arg == "--region" || arg == "--from" ||
                               arg == "--to" || arg == "--seed" || arg == "--clip";
        if (withValue) {
            // Moves on to the value and refuses an option that stands last. The value is taken as
            // it is, even if it begins with a dash.
            if (++i >= args.size()) return Refuse(arg + " needs a value");
            const std::string& value = args[i];
            if (arg == "--tracks") a.tracks = value;
            if (arg == "--from") a.from = value;
            if (arg == "--to") a.to = value;
            if (arg == "--clip") a.clip = value;
            if (arg == "--region") {
                const auto region = cx::RegionFromName(value);
                if (!region) return Refuse("--region takes all, fromto or selected");
                a.region = *region;
            }
            if (arg == "--seed") {
                const std::optional<int64_t> n = Number(value);
                // Number reads 64 bits, so 4294967296 is seen as too large and refused instead of
                // wrapping to 0.
                if (!n || *n < 0 || *n > UINT32_MAX) return Refuse("--seed takes 0 to 4294967295");
                a.seed = static_cast<uint32_t>(*n);
            }
        } else if (const size_t eq = arg.find('='); eq != std::string::npos && arg[0] != '-') {
            // The first equals sign splits, so the value may contain others. A file name with an
            // equals sign would be taken for a field as well; it has to stand after the
            // end-of-options mark.
            a.values.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
        } else if (arg.empty() || arg[0] != '-') {
            files.push_back(arg);
        } else {
            // A lone dash also ends here, since the branches above leave over every argument that
            // begins with one.
            return Refuse("unknown option " + arg);
        }
    }
    if (files.size() != 2) return Refuse("op needs IN and OUT");
    a.in = files[0];
    a.out = files[1];
    return true;
}

// "1,3-5" as track numbers of the song; every track when none are named.
bool ParseTracks(const Song& song, const std::optional<std::string>& list,
                 std::vector<int>& tracks) {
    // No list means all tracks. An empty list is different: the loop below does not run and the
    // result is no tracks at all, which CurrentOf and SelectForCommandLine allow for.
    if (!list) {
        for (int i = 0; i < song.trackCount; ++i) tracks.push_back(i);
        return true;
    }
    std::string_view text = *list;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view one = text.substr(0, comma);
        const size_t dash = one.find('-');
        // In 3-5 the dash splits the item into 3 and 5; in 4 the position is npos, the whole item
        // is the low end, and the high end repeats it. An item such as -1 has nothing before its
        // dash and is refused.
        const std::optional<int64_t> low = Number(one.substr(0, dash));
        const std::optional<int64_t> high =
            dash == std::string_view::npos ? low : Number(one.substr(dash + 1));
        // Low is at least 0, high is not below low and high is below the track count, so every
        // number in between is a valid index. The operations can use the numbers without testing
        // them again.
        if (!low || !high || *low < 0 || *high < *low || *high >= song.trackCount)
            return Refuse("--tracks names tracks 0 to " + std::to_string(song.trackCount - 1) +
                          " of the song");
        // The typed order is kept and repeats are not removed: 3,1-2 gives 3, 1, 2. The order
        // matters, because the operations on one track take the first entry.
        for (int64_t t = *low; t <= *high; ++t) tracks.push_back(static_cast<int>(t));
        text = comma == std::string_view::npos ? "" : text.substr(comma + 1);
    }
    return true;
}

// On the command line nothing is selected by hand: the selected region is the first track's
// events from --from to --to, and that track is the current one.
void SelectForCommandLine(Song& song, const std::vector<int>& tracks) {
    if (tracks.empty()) return;
    cx::SetCurrentTrack(song, tracks.front());
    cx::Track& t = song.tracks[tracks.front()];
    cx::Event* notes = cx::LockNotes(song, tracks.front(), false);
    // Tests events against the song's From and To, so --from and --to must have been applied to
    // the song before this function is called.
    const cx::RegionTest inside(song, cx::OperationRegion::InsideFromTo);
    // The flag is added to events inside the section; flags already set on other events are not
    // cleared.
    for (uint32_t i = 0; i < t.noteCount; ++i)
        if (inside(notes[i])) notes[i].flags |= cx::kSelectedFlag;
    // The flags were set directly in the events, past any count the song keeps, so the count has
    // to be renewed before an operation relies on it.
    cx::RecountSelection(song);
}

// Runs one operation from the command line to the saved file. The order is fixed by what each step
// needs: the name gives the table row, the song gives the defaults and ranges, the keys fill the
// values, check judges them together, and then the times, tracks and selection are set up for run.
// Any failure returns before OUT is written.
int Op(const std::vector<std::string>& args) {
    if (args.empty()) return cxtool::kExitUsage;
    const Operation* op = FindOperation(args[0]);
    if (!op) {
        std::fprintf(stderr, "cxtool: no operation \"%s\"\n", args[0].c_str());
        return cxtool::kExitUsage;
    }
    // Recognised only as the single argument after the name, and handled before parsing, which
    // would demand two files.
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
        PrintKeys(*op);
        return cxtool::kExitOk;
    }
    OpArguments a;
    if (!ParseOpArguments(args, a)) return cxtool::kExitUsage;
    cxtool::CliHost host(false);
    auto song = cxtool::ReadSongOrReport(host, a.in);
    if (!song) return cxtool::kExitFileError;
    // Needs the song that was read, because several defaults follow its timebase and key. A wrong
    // KEY=VALUE is therefore noticed only after IN has been read.
    OpValues values(*song);
    values.layout.clip = a.clip.value_or("");
    for (const auto& [name, text] : a.values) {
        const Key* key = nullptr;
        for (const Key& k : op->keys)
            if (name == k.name) key = &k;
        // The comma runs Refuse for its message, drops the false it returns and makes 2 the exit
        // code. The same form ends the two refusals below.
        if (!key) return Refuse("op " + std::string(op->name) + " has no field " + name), 2;
        if (const Refusal refused = key->set(*song, values, text))
            return Refuse(std::string(name) + "=" + text + ": " + *refused), 2;
    }
    // Holds the rules that involve several fields or a missing one, and so has to wait until the
    // last key is applied.
    if (const Refusal refused = op->check(values)) return Refuse(*refused), 2;
    // Without the options the song keeps the From and To it was read with. Both must be set before
    // the selection below and before run, since both work from the song's times.
    if (a.from) song->fromTime = cx::ParseTime(*song, *a.from, true);
    if (a.to) song->toTime = cx::ParseTime(*song, *a.to, true);
    std::vector<int> tracks;
    if (!ParseTracks(*song, a.tracks, tracks)) return cxtool::kExitUsage;
    // For the other regions no selection is made here; copy-selection makes its own.
    if (a.region == cx::OperationRegion::SelectedEvents) SelectForCommandLine(*song, tracks);
    cx::HumanizeRandom random(a.seed);
    const cx::OpReport report = op->run(*song, tracks, a.region, values, random);
    // A failed operation may have left the song partly changed, so it is not saved.
    if (report.Failed()) return cxtool::kExitFileError;
    std::printf("%s: %zu track(s) changed\n", op->name, report.tracks.size());
    if (!cxtool::SaveSongOrReport(host, *song, a.out)) return cxtool::kExitFileError;
    return cxtool::kExitOk;
}

// Constructing this object at program start hands the name, the help text and the function to the
// command table; nothing else in the file refers to it.
const cxtool::RegisterCommand kOp(
    "op",
    "  op NAME IN OUT [--tracks LIST] [--region all|fromto|selected] [--from TIME]\n"
    "     [--to TIME] [--seed N] [--clip FILE] [KEY=VALUE ...]\n"
    "                runs a track operation on IN as its dialog would and writes OUT. NAME:\n"
    "                quantize, swing, humanize, transpose, transform, change-channel,\n"
    "                filter-channel, filter-events, split, merge, replicate, clear-section,\n"
    "                controller-fill, select, adjust, info, copy-section, paste-section,\n"
    "                remove-section, copy-selection, paste-selection (the section commands\n"
    "                keep the clipboard in --clip FILE); `op NAME --help` lists its KEYs with\n"
    "                ranges and defaults. LIST as 1,3-5 (tracks as info numbers them; all by\n"
    "                default). --from and --to set the From and To times (measure.beat:tick\n"
    "                or beats:ticks); with --region\n"
    "                selected the first listed track's events between them are selected.\n"
    "                --seed starts humanize's random numbers (1, as the program starts).\n"
    "                A value the dialog refuses exits 2 with the dialog's message.\n",
    Op);

}  // namespace
