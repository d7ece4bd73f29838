#!/usr/bin/python3
"""Checks with mido that a Standard MIDI File saved by the sequencer holds what the file it was
read from held.

    smf_round_trip_check.py ORIGINAL SAVED [ORIGINAL SAVED ...]

For each pair both files are read with mido and, track by track, compared:

- the time of the end of track;
- every channel message at its time (a note-off and a note-on of velocity 0 are the same end of
  a note: the sequencer keeps no note-off velocity);
- every meta event at its time, but for the program's own: its sequencer-specific events
  (FF 7F 00 00 5B ...) and the port event (FF 21) it writes at the start of every track;
- the system-exclusive messages.

Status bytes F1..FE inside a track are no events of a track: the reader passes over them, so
they are left out of the original's side. Messages at the same time are compared as a set
(the writer puts note ends first at their time, and the bank selects of a program change just
before it).

Exit status 0 when every pair matches, 1 otherwise, 77 when mido is missing.
"""

import argparse
import sys

try:
    import mido
except ImportError:
    print("SKIP: python3-mido is not installed (use /usr/bin/python3)")
    sys.exit(77)

from compare_with_mido import SYSTEM_TYPES  # the messages that stand for F1..FE in a track

OWN_MANUFACTURER = [0x00, 0x00, 0x5B]


def own_meta(msg):
    if msg.type == "midi_port":
        return True
    if msg.type == "sequencer_specific":
        return list(msg.data[:3]) == OWN_MANUFACTURER or list(msg.data) == [0x00, 0x00, 0x41]
    return False


def is_note_end(msg):
    return msg.type == "note_off" or (msg.type == "note_on" and msg.velocity == 0)


def key(msg):
    """What a message is, without its delta time."""
    if is_note_end(msg):
        return "note_end channel=%d note=%d" % (msg.channel, msg.note)
    fields = msg.dict()
    fields.pop("time", None)
    return " ".join("%s=%r" % (k, fields[k]) for k in sorted(fields))


def events(track):
    """(channel messages, meta events, system exclusive, end time) of a track, each a sorted list
    of (time, what)."""
    channel, meta, sysex = [], [], []
    time = 0
    end = None
    for msg in track:
        time += msg.time
        if msg.type == "end_of_track":
            end = time
            break
        if msg.type in SYSTEM_TYPES:
            continue
        if msg.is_meta:
            if not own_meta(msg):
                meta.append((time, key(msg)))
            continue
        if msg.type == "sysex":
            sysex.append((time, key(msg)))
            continue
        channel.append((time, key(msg)))
    return sorted(channel), sorted(meta), sorted(sysex), end


def compare(original_path, saved_path):
    try:
        original = mido.MidiFile(original_path)
    except Exception as e:  # mido refuses the original: nothing to compare with
        return "skip", "mido: %s" % (e or type(e).__name__)
    try:
        saved = mido.MidiFile(saved_path)
    except Exception as e:
        return "fail", "mido cannot read the saved file: %s" % (e or type(e).__name__)
    problems = []
    if len(original.tracks) != len(saved.tracks):
        problems.append("%d tracks, saved %d" % (len(original.tracks), len(saved.tracks)))
    if original.ticks_per_beat != saved.ticks_per_beat:
        problems.append("timebase %d, saved %d" % (original.ticks_per_beat, saved.ticks_per_beat))
    for i, (a, b) in enumerate(zip(original.tracks, saved.tracks)):
        mine = events(a)
        theirs = events(b)
        for name, x, y in zip(("channel messages", "meta events", "system exclusive"), mine, theirs):
            if x != y:
                extra = sorted(set(y) - set(x))[:3]
                missing = sorted(set(x) - set(y))[:3]
                problems.append(
                    "track %d %s: %d, saved %d; missing %r; added %r" % (i, name, len(x), len(y), missing, extra)
                )
        if mine[3] != theirs[3]:
            problems.append("track %d end %r, saved %r" % (i, mine[3], theirs[3]))
    return ("fail", "; ".join(problems)) if problems else ("ok", "")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="+", help="pairs of ORIGINAL SAVED")
    args = parser.parse_args()
    if len(args.files) % 2:
        parser.error("the files come in pairs")
    failed = False
    for original, saved in zip(args.files[0::2], args.files[1::2]):
        result, detail = compare(original, saved)
        failed |= result == "fail"
        print("%-4s %s %s" % (result, original, detail))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
