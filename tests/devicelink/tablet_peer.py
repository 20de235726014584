#!/usr/bin/env python3
"""A scan tablet written from the wire description alone (standard library only).

Connects to a device-link service, pairs (asking for the PIN on standard input) or authenticates
with a key kept in --key-file, checks the server's proof, then sends what --send lists. Every
proof is computed with hmac and checked against `openssl mac`. Prints one JSON object per line.

  tablet_peer.py --port P [--host H] [--device-id ID] [--key-file F]
                 [--send hello,mesh,pose,shot,clear,pieces:N,wait-close] [--wait-camera N]
                 [--hello-first [VERSION]] [--lend-camera FILE,FILE...]

--hello-first sends the hello (of VERSION, 2 when not given) before pairing or authenticating, as
the tablet app does, so the server knows the tablet's name and camera offer when it becomes the
active one. pieces:N sends N distinct small pieces; wait-close reads until the server closes the
connection.

--protocol zided speaks the control-room tablet link instead: its kinds, its hello, and after
authenticating it prints the first state it is sent ("state" in --send waits for the next one,
"command" sends a GO; "interactive" then sends each line of standard input, a JSON object, as a
command and prints every state as it arrives, with the seconds since it linked, until the input
ends). --bind picks the address the connection comes from.

--lend-camera answers the camera commands until "stop": the n-th "shot" with a shot of that id
carrying the bytes of the n-th FILE ("none": no answer), and each "start" with a preview of the
first FILE.
"""
import argparse
import base64
import hashlib
import hmac
import json
import os
import socket
import struct
import subprocess
import sys
import threading
import time
import uuid

CLIENT_LABEL = b"zevor-tablet-client"
SERVER_LABEL = b"zevor-tablet-server"
KINDS = {"hello": 1, "mesh": 2, "removeMesh": 3, "pose": 4, "clear": 5, "cameraPreview": 6,
         "cameraShot": 7, "cameraStatus": 8, "welcome": 10, "camera": 11, "auth": 12, "pair": 13,
         "paired": 14, "authResult": 15}
ZIDED_KINDS = {"hello": 1, "auth": 2, "pair": 3, "command": 4, "welcome": 10, "paired": 11, "authResult": 12,
               "state": 13}
NAMES = {v: k for k, v in KINDS.items()}
ZIDED = False
MESH_ID = uuid.UUID("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0")


SAY = threading.Lock()


def say(**fields):
    with SAY:
        print(json.dumps(fields, ensure_ascii=False), flush=True)


def frame(kind, payload=b""):
    return struct.pack(">IB", len(payload) + 1, KINDS[kind]) + payload


def message(kind, obj):
    return frame(kind, json.dumps(obj).encode("utf-8"))


class Stream:
    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    def read_frame(self):
        while True:
            if len(self.buffer) >= 4:
                (length,) = struct.unpack(">I", self.buffer[:4])
                if length == 0:
                    raise ValueError("length 0")
                if len(self.buffer) >= 4 + length:
                    kind = self.buffer[4]
                    payload = self.buffer[5:4 + length]
                    self.buffer = self.buffer[4 + length:]
                    return NAMES.get(kind), payload
            chunk = self.sock.recv(65536)
            if not chunk:
                return None, None
            self.buffer += chunk

    def read_json(self, wanted):
        while True:
            kind, payload = self.read_frame()
            if kind is None:
                return None, None
            if kind in wanted:
                return kind, json.loads(payload.decode("utf-8"))
            say(event="ignored", kind=kind)


def hello_message(version=2):
    if ZIDED:
        return message("hello", {"device": "iPad del peer", "model": "iPad13,8", "version": 1})
    return message("hello", {"device": "iPad del peer", "model": "iPad13,8", "hasLiDAR": True, "version": version,
                             "calibrationCamera": True})


def proof(key, label, nonce):
    mine = base64.b64encode(hmac.new(key, label + b":" + nonce.encode("utf-8"), hashlib.sha256).digest()).decode()
    out = subprocess.run(["openssl", "mac", "-digest", "SHA256", "-macopt", "hexkey:" + key.hex(), "-binary", "HMAC"],
                         input=label + b":" + nonce.encode("utf-8"), capture_output=True, check=True).stdout
    if base64.b64encode(out).decode() != mine:
        raise SystemExit("openssl and hmac disagree")
    return mine


def load_keys(path):
    if not path or not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def save_keys(path, keys):
    if path:
        with open(path, "w", encoding="utf-8") as f:
            json.dump(keys, f)


def mesh_payload():
    vertices = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)]
    indices = [0, 1, 2, 0, 2, 3]
    transform = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0.5, 0, -2.0, 1.0]  # column by column
    out = MESH_ID.bytes + struct.pack("<16f", *transform) + struct.pack("<II", len(vertices), len(indices))
    for v in vertices:
        out += struct.pack("<3f", *v)
    out += struct.pack("<%dI" % len(indices), *indices)
    return out


def small_piece(n):
    piece_id = uuid.UUID(int=(1 << 64) + n)
    transform = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0]
    return (piece_id.bytes + struct.pack("<16f", *transform) + struct.pack("<II", 3, 3) +
            struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0) + struct.pack("<3I", 0, 1, 2))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--device-id", default="tablet-peer")
    ap.add_argument("--key-file")
    ap.add_argument("--send", default="hello,mesh,pose")
    ap.add_argument("--wait-camera", type=int, default=0)
    ap.add_argument("--lend-camera", default="")
    ap.add_argument("--hello-first", type=int, nargs="?", const=2)
    ap.add_argument("--protocol", choices=["scan", "zided"], default="scan")
    ap.add_argument("--bind")
    args = ap.parse_args()
    if args.protocol == "zided":
        global ZIDED
        ZIDED = True
        KINDS.clear()
        KINDS.update(ZIDED_KINDS)
        NAMES.clear()
        NAMES.update({v: k for k, v in KINDS.items()})

    sock = socket.create_connection((args.host, args.port), timeout=60,
                                    source_address=(args.bind, 0) if args.bind else None)
    stream = Stream(sock)
    kind, welcome = stream.read_json({"welcome"})
    if welcome is None or "id" not in welcome or "nonce" not in welcome:
        say(event="refused", why="welcome")
        return 1
    say(event="welcome", name=welcome["name"], version=welcome["version"], nonceLength=len(welcome["nonce"]))
    server_id, server_nonce = welcome["id"], welcome["nonce"]
    if args.hello_first is not None:
        sock.sendall(hello_message(args.hello_first))
    keys = load_keys(args.key_file)

    def send_auth(key):
        nonce = base64.b64encode(os.urandom(24)).decode()
        sock.sendall(message("auth", {"deviceID": args.device_id, "proof": proof(key, CLIENT_LABEL, server_nonce),
                                      "nonce": nonce}))
        return nonce

    key = None
    client_nonce = None
    if server_id in keys:
        key = base64.b64decode(keys[server_id], validate=True)
        client_nonce = send_auth(key)
    else:
        sock.sendall(message("pair", {"deviceID": args.device_id, "pin": ""}))

    while True:
        kind, msg = stream.read_json({"authResult", "paired"})
        if kind is None:
            say(event="closed")
            return 1
        if kind == "paired":
            new_key = base64.b64decode(msg["key"], validate=True)
            if len(new_key) < 16:
                continue
            key = new_key
            keys[server_id] = msg["key"]
            save_keys(args.key_file, keys)
            say(event="paired", keyLength=len(msg["key"]))
            client_nonce = send_auth(key)
            continue
        if msg["ok"]:
            if "proof" not in msg or not hmac.compare_digest(msg["proof"], proof(key, SERVER_LABEL, client_nonce)):
                say(event="refused", why="server proof")
                return 1
            say(event="authenticated")
            if ZIDED:
                kind, state = stream.read_json({"state"})
                if kind is None:
                    say(event="closed")
                    return 1
                say(event="state", state=state)
            break
        if client_nonce is not None and server_id in keys:
            del keys[server_id]  # the stored key was refused
            save_keys(args.key_file, keys)
            client_nonce = None
        say(event="result", ok=False, message=msg.get("message"))
        say(event="need-pin")
        pin = sys.stdin.readline().strip()
        if not pin:
            return 1
        sock.sendall(message("pair", {"deviceID": args.device_id, "pin": pin}))

    linked_at = time.monotonic()
    for item in [s for s in args.send.split(",") if s]:
        if item == "interactive":
            return interactive(sock, stream, linked_at)
        if item == "command":
            sock.sendall(message("command", {"action": "go"}))
        elif item == "state":
            kind, state = stream.read_json({"state"})
            if kind is None:
                say(event="closed")
                return 1
            say(event="state", state=state)
            continue
        elif item == "hello":
            sock.sendall(hello_message())
        elif item == "mesh":
            sock.sendall(frame("mesh", mesh_payload()))
        elif item == "pose":
            sock.sendall(frame("pose", struct.pack("<16f", *[float(i) for i in range(16)])))
        elif item == "shot":
            sock.sendall(frame("cameraShot", struct.pack("<I", 42) + b"\xff\xd8\xff\xd9"))
        elif item == "clear":
            sock.sendall(frame("clear"))
        elif item.startswith("pieces:"):
            sock.sendall(b"".join(frame("mesh", small_piece(n)) for n in range(int(item[7:]))))
        elif item == "wait-close":
            while True:
                kind, _ = stream.read_frame()
                if kind is None:
                    break
            say(event="server-closed")
            return 0
        say(event="sent", kind=item)
    for _ in range(args.wait_camera):
        kind, msg = stream.read_json({"camera"})
        if kind is None:
            break
        say(event="camera", action=msg["action"], id=msg["id"])
    shots = [s for s in args.lend_camera.split(",") if s]
    pictures = {}
    for name in set(shots) - {"none"}:
        with open(name, "rb") as f:
            pictures[name] = f.read()
    answered = 0
    while shots:
        kind, msg = stream.read_json({"camera"})
        if kind is None:
            break
        say(event="camera", action=msg["action"], id=msg["id"])
        if msg["action"] == "start" and shots[0] in pictures:
            sock.sendall(frame("cameraPreview", pictures[shots[0]]))
        elif msg["action"] == "shot":
            name = shots[answered] if answered < len(shots) else "none"
            answered += 1
            if name in pictures:
                sock.sendall(frame("cameraShot", struct.pack("<I", msg["id"]) + pictures[name]))
        elif msg["action"] == "stop":
            break
    sock.shutdown(socket.SHUT_WR)
    stream.read_frame()  # until the server closes too
    say(event="done")
    return 0


def interactive(sock, stream, linked_at):
    """Commands from standard input while every state is printed as it comes in."""
    def states():
        while True:
            try:
                kind, state = stream.read_json({"state"})
            except socket.timeout:
                continue
            if kind is None:
                say(event="closed")
                return
            say(event="state", state=state, t=round(time.monotonic() - linked_at, 3))

    reader = threading.Thread(target=states, daemon=True)
    reader.start()
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        command = json.loads(line)
        sock.sendall(message("command", command))
        say(event="sent", command=command, t=round(time.monotonic() - linked_at, 3))
    sock.shutdown(socket.SHUT_WR)
    reader.join(60)
    say(event="done")
    return 0


if __name__ == "__main__":
    sys.exit(main())
