#!/usr/bin/python3
# Test peer on a JACK server: a source "peer:tx" and a destination "peer:rx".
# Prints "ready", then for each line on standard input:
#   send HEX   sends the bytes as one MIDI message from peer:tx
#   mtc HH MM SS FF FPS SECONDS
#              an MTC full frame at that time, then quarter frames in real
#              time for SECONDS (FPS 24, 25 or 30); prints "mtc done"
#   quit       ends
# Every message reaching peer:rx is printed as "rx HEX".
import sys
import time

import rtmidi



def client(kind, name):
    # A client opened while other test servers start beside this one is
    # sometimes refused ("JACK server not running?"): it is asked again.
    for attempt in range(100):
        try:
            return kind(rtmidi.API_UNIX_JACK, name=name)
        except (RuntimeError, rtmidi.SystemError):
            if attempt == 99:
                raise
            time.sleep(0.2)


out = client(rtmidi.MidiOut, "peer")
out.open_virtual_port("tx")
inp = client(rtmidi.MidiIn, "peerin")
inp.ignore_types(sysex=False, timing=False, active_sense=True)
inp.set_callback(lambda ev, _: print("rx " + " ".join("%02X" % b for b in ev[0]), flush=True))
inp.open_virtual_port("rx")
RATE_CODES = {24: 0, 25: 1, 30: 3}


def mtc(hh, mm, ss, ff, fps, seconds):
    code = RATE_CODES[fps]
    out.send_message([0xF0, 0x7F, 0x7F, 0x01, 0x01, (code << 5) | hh, mm, ss, ff, 0xF7])
    frame = ((hh * 60 + mm) * 60 + ss) * fps + ff
    step = 1.0 / (fps * 4)
    begin = time.monotonic()
    pieces = int(seconds * fps * 4) // 8 * 8
    for i in range(pieces):
        piece = i % 8
        if piece == 0:
            # A sequence names the frame its first piece goes out on; it spans two frames.
            at = frame + i // 4
            f, rest = at % fps, at // fps
            s, rest = rest % 60, rest // 60
            m, h = rest % 60, (rest // 60) % 24
            nibbles = [f & 15, f >> 4, s & 15, s >> 4, m & 15, m >> 4, h & 15, (code << 1) | (h >> 4)]
        wait = begin + i * step - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        out.send_message([0xF1, (piece << 4) | nibbles[piece]])
    print("mtc done", flush=True)


print("ready", flush=True)
for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    if words[0] == "quit":
        break
    if words[0] == "mtc":
        hh, mm, ss, ff, fps = (int(w) for w in words[1:6])
        mtc(hh, mm, ss, ff, fps, float(words[6]))
    if words[0] == "send":
        out.send_message(bytes.fromhex("".join(words[1:])))
        print("sent", flush=True)
# The clients leave the server themselves: one that only went away with the
# process took the server down with it (killed by a broken pipe while telling
# the others), and a server killed so keeps its name taken.
inp.cancel_callback()
inp.close_port()
out.close_port()
del inp
del out
