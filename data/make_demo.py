#!/usr/bin/env python3
"""Writes demo.mid, the program's demo song: five instruments and a drum kit over twenty bars in
C major with tempo changes, ending on a lone drum hit after most of a bar of rest.

    python3 data/make_demo.py [OUT.mid]

Only the standard library is used, so the file can be made anywhere; it is committed as well.
"""
import struct
import sys

TPB = 120  # ticks per beat: the program's default timebase
BAR = 4 * TPB

# Tempo changes: (bar, beats per minute), bars counted from 1.
TEMPI = [(1, 120), (9, 132), (17, 126), (19, 110), (20, 96)]

# The chords, one per bar: root (MIDI key in octave 3) and the triad's intervals.
MAJOR, MINOR = (0, 4, 7), (0, 3, 7)
CYCLE = [(48, MAJOR), (45, MINOR), (41, MAJOR), (43, MAJOR)]  # C, Am, F, G
CHORDS = CYCLE * 4 + [(41, MAJOR), (43, MAJOR), (48, MAJOR)]  # bars 1..19
FINAL_BAR = 21  # the lone drum hit on its first beat


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


class Track:
    def __init__(self, name):
        self.events = []  # (tick, order, bytes)
        self.meta(0, 0x03, name.encode('ascii'))

    def add(self, tick, data, order=1):
        self.events.append((tick, order, bytes(data)))

    def meta(self, tick, kind, data):
        self.add(tick, bytes([0xFF, kind]) + vlq(len(data)) + data, order=0)

    def note(self, tick, length, channel, key, velocity):
        self.add(tick, [0x90 | channel, key, velocity], order=2)
        # Note-offs sort before note-ons at the same tick, so repeated keys retrigger.
        self.add(tick + length, [0x80 | channel, key, 0], order=1)

    def setup(self, channel, program, volume, pan):
        self.add(0, [0xC0 | channel, program])
        self.add(0, [0xB0 | channel, 7, volume])
        self.add(0, [0xB0 | channel, 10, pan])

    def chunk(self):
        body = b''
        now = 0
        for tick, _, data in sorted(self.events, key=lambda e: (e[0], e[1])):
            body += vlq(tick - now) + data
            now = tick
        body += b'\x00\xFF\x2F\x00'
        return b'MTrk' + struct.pack('>I', len(body)) + body


def bar_tick(bar, beat=0, tick=0):
    return (bar - 1) * BAR + beat * TPB + tick


def conductor():
    t = Track('Cantabrix Demo')
    t.meta(0, 0x58, bytes([4, 2, 24, 8]))
    for bar, bpm in TEMPI:
        t.meta(bar_tick(bar), 0x51, struct.pack('>I', round(60_000_000 / bpm))[1:])
    return t


def piano():
    t = Track('Piano')
    t.setup(0, 0, 96, 56)
    for bar, (root, triad) in enumerate(CHORDS, start=1):
        for beat in (0, 2):
            for i, step in enumerate(triad):
                t.note(bar_tick(bar, beat), 2 * TPB - 10, 0, root + 12 + step, 78 - 6 * i)
    # The closing chord, short, on the first beat of bar 20.
    for step in (0, 4, 7, 12):
        t.note(bar_tick(20), TPB // 2, 0, 60 + step, 84)
    return t


def bass():
    t = Track('Bass')
    t.setup(1, 33, 110, 64)
    for bar, (root, triad) in enumerate(CHORDS, start=1):
        low = root - 12
        pattern = [(0, low), (1, low + triad[2]), (2, low + 12), (3, low + triad[1])]
        if bar % 4 == 0:
            pattern[3] = (3, low - 1 if bar < 16 else low + 2)  # a leading note into the next bar
        for beat, key in pattern:
            t.note(bar_tick(bar, beat), TPB - 12, 1, key, 100 if beat == 0 else 86)
    t.note(bar_tick(20), TPB // 2, 1, 36, 100)
    return t


def strings():
    t = Track('Strings')
    t.setup(2, 48, 80, 80)
    for bar, (root, triad) in enumerate(CHORDS, start=1):
        if bar < 5:
            continue
        for step in triad:
            t.note(bar_tick(bar), BAR - 20, 2, root + 24 + step, 58)
    return t


def lead():
    t = Track('Flute')
    t.setup(3, 73, 100, 40)
    # Bars 9 to 16, in eighths (key, length in eighths); None rests.
    phrase = [
        [(76, 2), (79, 2), (81, 3), (79, 1)], [(76, 2), (72, 2), (74, 4)],
        [(72, 2), (74, 2), (76, 2), (77, 2)], [(79, 6), (None, 2)],
        [(84, 2), (83, 2), (81, 2), (79, 2)], [(76, 3), (77, 1), (76, 2), (72, 2)],
        [(77, 2), (76, 2), (74, 2), (72, 2)], [(74, 6), (None, 2)],
    ]
    for bar, notes in enumerate(phrase, start=9):
        at = bar_tick(bar)
        for key, eighths in notes:
            length = eighths * TPB // 2
            if key is not None:
                t.note(at, length - 8, 3, key, 92)
            at += length
    # A last phrase over the final cadence.
    for i, key in enumerate((79, 77, 76, 74, 72)):
        t.note(bar_tick(17) + i * TPB * 2, 2 * TPB - 10, 3, key, 88)
    return t


def drums():
    t = Track('Drums')
    t.setup(9, 0, 110, 64)
    kick, snare, hat, crash = 36, 38, 42, 49
    for bar in range(1, 20):
        if bar in (1, 9, 17):
            t.note(bar_tick(bar), TPB, 9, crash, 100)
        for beat in range(4):
            t.note(bar_tick(bar, beat), TPB // 2, 9, kick if beat % 2 == 0 else snare,
                   108 if beat == 0 else 92)
            for half in (0, TPB // 2):
                if bar >= 3:
                    t.note(bar_tick(bar, beat, half), TPB // 4, 9, hat, 70 if half else 84)
    t.note(bar_tick(20), TPB // 2, 9, kick, 110)
    # The rest of the bar is silent; then the last hit on its own.
    t.note(bar_tick(FINAL_BAR), TPB, 9, crash, 120)
    t.note(bar_tick(FINAL_BAR), TPB, 9, kick, 120)
    return t


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else __file__.rsplit('/', 1)[0] + '/demo.mid'
    tracks = [conductor(), piano(), bass(), strings(), lead(), drums()]
    header = b'MThd' + struct.pack('>IHHH', 6, 1, len(tracks), TPB)
    with open(out, 'wb') as f:
        f.write(header + b''.join(t.chunk() for t in tracks))


if __name__ == '__main__':
    main()
