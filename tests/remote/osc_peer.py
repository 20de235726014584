#!/usr/bin/python3
# Test peer for the OSC listener.
#   osc_peer.py liblo PORT                 a bundle of two messages sent by liblo to 127.0.0.1
#   osc_peer.py nest HOST PORT FILE...     the packets in FILEs (one message each) nested as
#                                          bundle(m1, bundle(m2, bundle(m3 …))), sent as one datagram
#   osc_peer.py raw HOST PORT HEX          one datagram of the given bytes
import socket
import struct
import sys


def send(host, port, data):
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    with socket.socket(family, socket.SOCK_DGRAM) as s:
        s.sendto(data, (host, port))


def bundle(elements, tag):
    out = b"#bundle\0" + struct.pack(">Q", tag)
    for e in elements:
        out += struct.pack(">I", len(e)) + e
    return out


def main():
    kind = sys.argv[1]
    if kind == "liblo":
        import liblo
        b = liblo.Bundle(liblo.Message("/vostrane/go"), liblo.Message("/vostrane/tbar", 0.25))
        liblo.send(liblo.Address("127.0.0.1", int(sys.argv[2])), b)
    elif kind == "nest":
        host, port = sys.argv[2], int(sys.argv[3])
        packets = [open(f, "rb").read() for f in sys.argv[4:]]
        inner = None
        for depth, p in enumerate(reversed(packets)):
            inner = bundle([p] + ([inner] if inner else []), 100 + depth)
        send(host, port, inner)
    elif kind == "raw":
        send(sys.argv[2], int(sys.argv[3]), bytes.fromhex(sys.argv[4]))
    else:
        sys.exit(2)


main()
