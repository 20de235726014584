#!/usr/bin/python3
# Test peer on a JACK server: a source "peer:tx" and a destination "peer:rx".
# Prints "ready", then for each line on standard input:
#   send HEX   sends the bytes as one MIDI message from peer:tx
#   quit       ends
# Every message reaching peer:rx is printed as "rx HEX".
import sys

import rtmidi

out = rtmidi.MidiOut(rtmidi.API_UNIX_JACK, name="peer")
out.open_virtual_port("tx")
inp = rtmidi.MidiIn(rtmidi.API_UNIX_JACK, name="peerin")
inp.ignore_types(sysex=False, timing=False, active_sense=True)
inp.set_callback(lambda ev, _: print("rx " + " ".join("%02X" % b for b in ev[0]), flush=True))
inp.open_virtual_port("rx")
print("ready", flush=True)
for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    if words[0] == "quit":
        break
    if words[0] == "send":
        out.send_message(bytes.fromhex("".join(words[1:])))
        print("sent", flush=True)
