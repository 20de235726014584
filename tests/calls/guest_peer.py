#!/usr/bin/python3
"""A second WebSocket peer (python3-websockets) and raw TLS sockets for the call listener.
Prints one JSON object a line.
  ws PORT SLOT KEY     greets, sends media and a ping, prints every message until the close
  raw PORT SLOT KEY    upgrades by hand, then announces a frame of 2**24 bytes
  head PORT            sends 16,385 bytes without a blank line
"""
import asyncio, base64, json, os, socket, ssl, sys


def context():
    c = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    c.check_hostname = False
    c.verify_mode = ssl.CERT_NONE
    return c


def say(**o):
    print(json.dumps(o), flush=True)


async def ws(port, slot, key):
    import websockets
    url = f"wss://127.0.0.1:{port}/ws?slot={slot}&k={key}"
    async with websockets.connect(url, ssl=context(), compression=None, max_size=2**24) as w:
        say(headers=sorted(k.lower() for k in w.response_headers.keys()))
        await w.send(json.dumps({"type": "hello", "name": "Python"}))
        for _ in range(5):
            await w.send(bytes([2]) + bytes(1920))
        await w.send(bytes([1, 1]) + b"x" * 1000)
        await w.send(bytes([3]) + b"j" * 500)
        pong = await w.ping(b"abc")
        await asyncio.wait_for(pong, 10)
        say(pong=True)
        try:
            async for m in w:
                if isinstance(m, str):
                    say(text=m)
                else:
                    say(binary=len(m), kind=m[0])
        except websockets.ConnectionClosed:
            pass
        say(closed=w.close_code, reason=w.close_reason)


def tls(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=20)
    return context().wrap_socket(s)


def until_eof(s):
    got = b""
    try:
        while True:
            b = s.recv(65536)
            if not b:
                break
            got += b
    except (ssl.SSLError, ConnectionError, socket.timeout) as e:
        got += b""
    return got


def raw(port, slot, key):
    s = tls(port)
    k = base64.b64encode(os.urandom(16)).decode()
    s.sendall(f"GET /ws?slot={slot}&k={key} HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nSec-WebSocket-Key: {k}\r\n\r\n".encode())
    head = b""
    while b"\r\n\r\n" not in head:
        head += s.recv(1)
    say(status=head.split(b"\r\n")[0].decode())
    hello = json.dumps({"type": "hello", "name": "Raw"}).encode()
    s.sendall(bytes([0x81, len(hello)]) + hello)  # unmasked: accepted
    s.sendall(bytes([0x82, 0x7F, 0, 0, 0, 0, 1, 0, 0, 0]))
    say(after=until_eof(s).hex())


def head(port):
    s = tls(port)
    s.sendall(b"a" * 16385)
    say(after=until_eof(s).hex())


if __name__ == "__main__":
    mode, port = sys.argv[1], int(sys.argv[2])
    if mode == "ws":
        asyncio.run(ws(port, sys.argv[3], sys.argv[4]))
    elif mode == "raw":
        raw(port, sys.argv[3], sys.argv[4])
    else:
        head(port)
