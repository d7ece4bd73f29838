#!/usr/bin/python3
"""Compares what `cxtool dump` reads from Standard MIDI Files with what mido reads.

For every file that both accept, each track must hold the same notes (channel, key, velocity,
start, length), controllers, program changes, pitch wheel, tempos, time signatures, texts and
system-exclusive messages. The only differences allowed are the ones the sequencer makes on
purpose, and they are applied to mido's side before comparing:

- the first text of type 1 or 3 at time 0 is the track's name and the first of type 4 at time
  0 its instrument (up to the first zero byte, 32 characters at most: of UTF-8 when the text
  is valid UTF-8, else bytes, a Shift-JIS lead byte and the byte after it counting once), not
  events;
- with bank select on, control changes 0 and 32 just before a program change (at its time, with
  nothing else of their channel in between) are folded into it: the program change carries the
  value of control 0 (255 when only 32 came) and that of control 32; any other stays a control
  change;
- control change 123 (all notes off) ends the open notes of its channel and stays a control
  change;
- a note-off ends the earliest open note of its channel and key; a note never ended lasts until
  the next note of its channel and key, or until the end of the track;
- a tempo is kept as hundredths of a beat per minute;
- the key signature at time 0 of track 0 is the song's key, every other one an event;
- a status byte F1..FE is passed over.

Exit status 0 when every compared file matches, 1 otherwise, 77 when mido or a folder named is
missing (ctest counts that as skipped).
"""

import argparse
import math
import os
import subprocess
import sys

try:
    import mido
except ImportError:
    print("SKIP: python3-mido is not installed (use /usr/bin/python3)")
    sys.exit(77)

TEXT_TYPES = {
    "text": 1,
    "copyright": 2,
    "track_name": 3,
    "instrument_name": 4,
    "lyrics": 5,
    "marker": 6,
    "cue_marker": 7,
}
# Messages that stand for a status byte F1..FE inside a track.
SYSTEM_TYPES = {
    "quarter_frame",
    "songpos",
    "song_select",
    "tune_request",
    "clock",
    "start",
    "continue",
    "stop",
    "active_sensing",
    "reset",
}
KINDS = ("notes", "controls", "programs", "pitch", "pressure", "tempos", "timesigs", "keys", "texts", "sysex")
MAX_NAME = 32
OPEN_END = 2147483647
# mido's names of keys: sharps (positive) or flats, and 1 for minor.
_MAJORS = "Cb Gb Db Ab Eb Bb F C G D A E B F# C#".split()
_MINORS = "Abm Ebm Bbm Fm Cm Gm Dm Am Em Bm F#m C#m G#m D#m A#m".split()
KEYS = {name: (i - 7, minor) for minor, names in ((0, _MAJORS), (1, _MINORS)) for i, name in enumerate(names)}


def name_text(raw):
    """A name as the sequencer keeps it: cut at a zero byte, then after whole characters."""
    raw = raw.split(b"\0")[0]
    try:
        return raw.decode("utf-8")[:MAX_NAME].encode("utf-8")
    except UnicodeDecodeError:
        pass
    end = count = 0
    while end < len(raw) and count < MAX_NAME:
        lead = 0x81 <= raw[end] <= 0x9F or 0xE0 <= raw[end] <= 0xFC
        trail = end + 1 < len(raw) and 0x40 <= raw[end + 1] <= 0xFC and raw[end + 1] != 0x7F
        end += 2 if lead and trail else 1
        count += 1
    return raw[:end]


def unescape(text):
    """The bytes of a double-quoted text of the dump."""
    assert text[0] == '"' and text[-1] == '"', text
    out = bytearray()
    i = 1
    while i < len(text) - 1:
        c = text[i]
        if c == "\\":
            n = text[i + 1]
            if n == "x":
                out.append(int(text[i + 2 : i + 4], 16))
                i += 4
                continue
            out.append(ord("\n") if n == "n" else ord(n))
            i += 2
            continue
        out.append(ord(c))
        i += 1
    return bytes(out)


def parse_track_line(line):
    fields = {}
    rest = line[len("# track ") :]
    index, rest = rest.split(" ", 1)
    for key in ("name", "instrument"):
        assert rest.startswith(key + '="'), rest
        rest = rest[len(key) + 1 :]
        end = 1
        while rest[end] != '"':
            end += 2 if rest[end] == "\\" else 1
        fields[key] = unescape(rest[: end + 1])
        rest = rest[end + 2 :]
    for item in rest.split():
        k, v = item.split("=")
        fields[k] = int(v)
    fields["index"] = int(index)
    return fields


def parse_dump(text):
    song = None
    tracks = []
    for line in text.splitlines():
        if line.startswith("# song "):
            song = dict(item.split("=") for item in line[len("# song ") :].split())
        elif line.startswith("# track "):
            tracks.append({"info": parse_track_line(line), "events": []})
        else:
            cols = line.split("\t")
            time, status, d1, d2, value = int(cols[1]), int(cols[2], 16), int(cols[3]), int(cols[4]), int(cols[5])
            raw = cols[6]
            if raw.startswith('"'):
                data = unescape(raw)
            elif raw:
                data = bytes.fromhex(raw)
            else:
                data = None
            tracks[int(cols[0])]["events"].append((time, status, d1, d2, value, data))
    return song, tracks


def ours(track):
    """The comparable lists of one track of the dump."""
    got = {k: [] for k in KINDS}
    for time, status, d1, d2, value, data in track["events"]:
        kind, ch = status & 0xF0, status & 0x0F
        if kind == 0x90:
            got["notes"].append((time, ch, d1, d2, value))
        elif kind == 0xB0:
            got["controls"].append((time, ch, d1, d2))
        elif kind == 0xC0:
            # The bank selects as read, or the pair the program writes for a bank of its own.
            if value & 0x80000000:
                lsb = value & 0x7F if value & 0x100 else None
            else:
                lsb = 0 if d2 != 255 else None
            got["programs"].append((time, ch, d1, d2, lsb))
        elif kind == 0xE0:
            got["pitch"].append((time, ch, d1 | d2 << 7))
        elif kind in (0xA0, 0xD0):
            got["pressure"].append((time, status, d1, d2))
        elif kind == 0x00:
            got["tempos"].append((time, value))
        elif kind == 0x10:
            got["timesigs"].append((time, d1, d2))
        elif kind == 0x50:
            got["keys"].append((time, d1 - 256 if d1 > 127 else d1, d2))
        elif kind == 0x20:
            got["texts"].append((time, d1, data))
        elif kind == 0xF0:
            got["sysex"].append((time, d1, data))
    return got


def theirs(track, track_zero, use_bank=True):
    """The same lists from a mido track, with the sequencer's rules applied, and the song key
    the track gives (None when it gives none)."""
    got = {k: [] for k in KINDS}
    name = instrument = b""
    name_taken = instrument_taken = False
    song_key = None
    pending = [{} for _ in range(16)]  # channel -> {"msb", "lsb", "lsb_first"}
    pending_time = 0
    open_notes = {}  # (channel, key) -> indexes into got["notes"], oldest first
    notes = got["notes"]
    time = 0

    def close(index, at):
        t, ch, key, vel, _ = notes[index]
        notes[index] = (t, ch, key, vel, at - t)

    def flush(ch):
        p = pending[ch]
        order = ["lsb", "msb"] if p.get("lsb_first") else ["msb", "lsb"]
        for which in order:
            if which in p:
                got["controls"].append((pending_time, ch, 0 if which == "msb" else 32, p[which]))
        pending[ch] = {}

    for msg in track:
        time += msg.time
        if time != pending_time:
            for ch in range(16):
                flush(ch)
        if msg.type == "end_of_track":
            break
        if msg.type in SYSTEM_TYPES:
            continue
        if msg.is_meta:
            if msg.type in TEXT_TYPES:
                raw = msg.text.encode("latin1") if hasattr(msg, "text") else msg.name.encode("latin1")
                ttype = TEXT_TYPES[msg.type]
                if time == 0 and ttype in (1, 3) and not name_taken:
                    name_taken = True
                    name = name_text(raw)
                elif time == 0 and ttype == 4 and not instrument_taken:
                    instrument_taken = True
                    instrument = name_text(raw)
                else:
                    got["texts"].append((time, ttype, raw))
            elif msg.type == "set_tempo":
                tempo = 12000 if msg.tempo == 0 else 6000000000 // msg.tempo
                got["tempos"].append((time, tempo))
            elif msg.type == "time_signature":
                got["timesigs"].append((time, msg.numerator, int(math.log2(msg.denominator))))
            elif msg.type == "key_signature":
                sf, minor = KEYS[msg.key]
                if track_zero and time == 0 and song_key is None:
                    song_key = (sf + 7, minor)
                else:
                    got["keys"].append((time, sf, minor))
            continue
        if msg.type == "sysex":
            continue  # compared separately from the raw bytes: mido drops the F7
        ch = getattr(msg, "channel", 0)
        if msg.type == "note_on" and msg.velocity > 0:
            flush(ch)
            open_notes.setdefault((ch, msg.note), []).append(len(notes))
            notes.append((time, ch, msg.note, msg.velocity, OPEN_END))
        elif msg.type in ("note_on", "note_off"):
            waiting = open_notes.get((ch, msg.note))
            if waiting:
                close(waiting.pop(0), time)
        elif msg.type == "control_change" and use_bank and msg.control in (0, 32):
            which = "msb" if msg.control == 0 else "lsb"
            if which in pending[ch]:
                flush(ch)
            pending[ch][which] = msg.value
            if which == "lsb":
                pending[ch]["lsb_first"] = "msb" not in pending[ch]
            pending_time = time
        elif msg.type == "control_change":
            if msg.control == 123:
                for (c, _), waiting in open_notes.items():
                    if c == ch:
                        for index in waiting:
                            close(index, time)
                        waiting.clear()
            flush(ch)
            got["controls"].append((time, ch, msg.control, msg.value))
        elif msg.type == "program_change":
            p = pending[ch]
            got["programs"].append((time, ch, msg.program, p.get("msb", 255), p.get("lsb")))
            pending[ch] = {}
        elif msg.type == "pitchwheel":
            flush(ch)
            got["pitch"].append((time, ch, msg.pitch + 8192))
        elif msg.type == "aftertouch":
            flush(ch)
            got["pressure"].append((time, 0xD0 | ch, msg.value, 0))
        elif msg.type == "polytouch":
            flush(ch)
            got["pressure"].append((time, 0xA0 | ch, msg.note, msg.value))
    for ch in range(16):
        flush(ch)
    # Notes never ended last until the next note of their key, or until the end.
    follower = {}
    for index in range(len(notes) - 1, -1, -1):
        t, ch, key, vel, length = notes[index]
        if length == OPEN_END:
            until = notes[follower[(ch, key)]][0] if (ch, key) in follower else time
            notes[index] = (t, ch, key, vel, until - t)
        follower[(ch, key)] = index
    return got, name, instrument, song_key


def raw_sysex(path):
    """System-exclusive events per track from the file's bytes, as (time, status, payload):
    mido does not keep the F7 that ends a message."""
    data = open(path, "rb").read()
    tracks = []
    pos = data.find(b"MTrk")
    while pos >= 0 and pos + 8 <= len(data):
        length = int.from_bytes(data[pos + 4 : pos + 8], "big")
        body = data[pos + 8 : pos + 8 + length]
        tracks.append(scan_sysex(body))
        pos = data.find(b"MTrk", pos + 8 + length)
    return tracks


def read_vlq(body, i):
    value = 0
    for _ in range(5):
        b = body[i]
        i += 1
        value = value << 7 | (b & 0x7F)
        if not b & 0x80:
            break
    return value, i


def scan_sysex(body):
    found = []
    i = time = running = 0
    try:
        while i < len(body):
            delta, i = read_vlq(body, i)
            time += delta
            b = body[i]
            if b == 0xFF:
                kind = body[i + 1]
                length, i = read_vlq(body, i + 2)
                i += length
                if kind == 0x2F:
                    break
            elif b in (0xF0, 0xF7):
                length, i = read_vlq(body, i + 1)
                found.append((time, b, body[i : i + length]))
                i += length
            elif b > 0xF0:
                i += 1  # passed over with the data bytes MIDI gives it
                for _ in range(2 if b == 0xF2 else 1 if b in (0xF1, 0xF3) else 0):
                    if body[i] < 0x80:
                        i += 1
            else:
                if b & 0x80:
                    running = b
                    i += 1
                i += 1 if running & 0xF0 in (0xC0, 0xD0) else 2
    except IndexError:
        pass
    return found


def compare(path, cxtool):
    try:
        midi = mido.MidiFile(path)
    except Exception as e:  # mido refuses the file: nothing to compare with
        return "skip", "mido: %s" % (e or type(e).__name__)
    run = subprocess.run([cxtool, "dump", path], capture_output=True)
    if run.returncode != 0:
        return "skip", "cxtool: exit %d" % run.returncode
    song, tracks = parse_dump(run.stdout.decode("ascii"))
    problems = []
    if len(tracks) != len(midi.tracks):
        problems.append("track count %d, mido %d" % (len(tracks), len(midi.tracks)))
    if int(song["timebase"]) != midi.ticks_per_beat:
        problems.append("timebase %s, mido %d" % (song["timebase"], midi.ticks_per_beat))
    sysex = raw_sysex(path)
    for i, (track, theirs_track) in enumerate(zip(tracks, midi.tracks)):
        mine = ours(track)
        other, name, instrument, song_key = theirs(theirs_track, i == 0)
        if i == 0 and (int(song["key"]), int(song["minor"])) != (song_key or (7, 0)):
            problems.append("song key %s/%s, mido %r" % (song["key"], song["minor"], song_key))
        if i < len(sysex):
            other["sysex"] = sysex[i]
        if track["info"]["name"] != name:
            problems.append("track %d: name %r, mido %r" % (i, track["info"]["name"], name))
        if track["info"]["instrument"] != instrument:
            problems.append("track %d: instrument %r, mido %r" % (i, track["info"]["instrument"], instrument))
        for key in mine:
            if mine[key] != other[key]:
                a, b = mine[key], other[key]
                first = next((j for j in range(min(len(a), len(b))) if a[j] != b[j]), min(len(a), len(b)))
                problems.append(
                    "track %d %s: %d vs mido %d, first difference at %d: %r / %r"
                    % (i, key, len(a), len(b), first, a[first] if first < len(a) else None, b[first] if first < len(b) else None)
                )
    return ("fail", "; ".join(problems)) if problems else ("ok", "")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cxtool", required=True)
    parser.add_argument("--corpus", required=True, action="append",
                        help="a folder of .mid files (may be given more than once)")
    parser.add_argument("-v", "--verbose", action="store_true")
    args = parser.parse_args()
    missing = [folder for folder in args.corpus if not os.path.isdir(folder)]
    if missing:
        print("SKIP: no corpus at %s" % ", ".join(missing))
        return 77
    counts = {"ok": 0, "fail": 0, "skip": 0}
    for folder in args.corpus:
        files = sorted(f for f in os.listdir(folder) if f.lower().endswith((".mid", ".midi", ".kar")))
        for name in files:
            result, detail = compare(os.path.join(folder, name), args.cxtool)
            counts[result] += 1
            if result == "fail" or args.verbose:
                print("%-4s %s %s" % (result, os.path.join(folder, name), detail))
    print("%d passed, %d failed, %d skipped" % (counts["ok"], counts["fail"], counts["skip"]))
    return 1 if counts["fail"] else 0


if __name__ == "__main__":
    sys.exit(main())
