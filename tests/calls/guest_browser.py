#!/usr/bin/python3
"""Headless Chromium as a guest, driven over the DevTools protocol (python3-websockets).
  guest_browser.py LINK NAME [SECONDS] [--video F.y4m] [--audio F.wav] [--no-encoder] [--no-48k]
--no-encoder removes VideoEncoder (the JPEG path); --no-48k makes a 48 kHz audio context fail and
the default one run at 44.1 kHz (the resampling path).
Opens LINK with fake camera and microphone, prints {"title"}, waits for a line on stdin, types
NAME, presses "Entra" (later lines "click ID" press that button), then prints one JSON
object a line each time the page's visible state changes ({"tally","on","status","err","call",
"h264" (an encoder in use), "rate" (the audio context's), "peak" (the pending microphone block
holds a sample above 1000), "ret" (null until a return picture is
shown, then the centre of the return picture, each channel cut to its top 3 bits)}),
until the call has ended or SECONDS (default 90) have passed. A browser that cannot start prints
{"skip": reason} and exits 3.
"""
import asyncio, json, os, shutil, signal, subprocess, sys, tempfile, threading, time, urllib.request


def say(**o):
    print(json.dumps(o, ensure_ascii=False), flush=True)


ENDED = ("La zided ha chiuso la chiamata.", "Sei uscito dalla chiamata. Ricarica la pagina per rientrare.",
         "Link non valido: chiedi alla zided il link aggiornato della chiamata.", "Chiamata chiusa")

STATE = """JSON.stringify({tally: document.getElementById('tally').textContent,
  on: document.getElementById('tally').classList.contains('on'),
  status: document.getElementById('status').textContent,
  err: document.getElementById('err').textContent,
  call: !document.getElementById('call').hidden,
  h264: typeof enc !== 'undefined' && enc !== null,
  rate: typeof ac !== 'undefined' && ac !== null ? ac.sampleRate : 0,
  peak: pend.reduce((m, v) => Math.max(m, Math.abs(v)), 0) > 1000,
  ret: (() => {
    if (!document.getElementById('noret').hidden) return null;
    const c = document.getElementById('ret');
    const d = c.getContext('2d').getImageData(c.width >> 1, c.height >> 1, 1, 1).data;
    const hex = (v) => (v >> 5 << 5).toString(16).padStart(2, '0');
    return '#' + hex(d[0]) + hex(d[1]) + hex(d[2]);
  })()})"""


class Page:
    def __init__(self, ws):
        self.ws, self.next = ws, 0

    async def call(self, method, **params):
        self.next += 1
        mine = self.next
        await self.ws.send(json.dumps({"id": mine, "method": method, "params": params}))
        while True:
            m = json.loads(await self.ws.recv())
            if m.get("id") == mine:
                if "error" in m:
                    raise RuntimeError(f"{method}: {m['error']}")
                return m.get("result", {})

    async def eval(self, expression):
        r = await self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                            awaitPromise=True, userGesture=True)
        if "exceptionDetails" in r:
            raise RuntimeError(json.dumps(r["exceptionDetails"]))
        return r["result"].get("value")


NO_ENCODER = "delete window.VideoEncoder;"
NO_48K = """(() => {
  const Real = window.AudioContext;
  window.AudioContext = class extends Real {
    constructor(o) {
      if (o && o.sampleRate === 48000) throw new DOMException("48 kHz refused", "NotSupportedError");
      super(Object.assign({ sampleRate: 44100 }, o || {}));
    }
  };
})();"""


def start_browser(profile, extra):
    exe = shutil.which("chromium") or shutil.which("chromium-browser")
    if not exe:
        return None, "chromium missing"
    args = [exe, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
            f"--user-data-dir={profile}", "--remote-debugging-port=0", "--use-fake-device-for-media-stream",
            "--use-fake-ui-for-media-stream", "--ignore-certificate-errors",
            "--autoplay-policy=no-user-gesture-required"] + extra + ["about:blank"]
    # Its own process group, so that every process of the browser goes with it.
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    port_file = os.path.join(profile, "DevToolsActivePort")
    deadline = time.time() + 30
    while time.time() < deadline:
        if proc.poll() is not None:
            return None, f"chromium exited with {proc.returncode}"
        if os.path.exists(port_file):
            lines = open(port_file).read().split()
            if lines:
                return (proc, int(lines[0])), None
        time.sleep(0.1)
    stop_browser(proc)
    return None, "chromium did not open its DevTools port"


def stop_browser(proc):
    for sig, wait in ((signal.SIGTERM, 10), (signal.SIGKILL, 5)):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            return
        try:
            proc.wait(wait)
            return
        except subprocess.TimeoutExpired:
            pass


async def drive(port, link, name, seconds, scripts):
    import websockets
    targets = json.loads(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=10).read())
    page = next(t for t in targets if t.get("type") == "page")
    async with websockets.connect(page["webSocketDebuggerUrl"], max_size=2**26) as ws:
        p = Page(ws)
        await p.call("Page.enable")
        for source in scripts:
            await p.call("Page.addScriptToEvaluateOnNewDocument", source=source)
        await p.call("Page.navigate", url=link)
        deadline = time.time() + 30
        while time.time() < deadline:
            try:
                if await p.eval("!!document.getElementById('join')"):
                    break
            except RuntimeError:
                pass
            await asyncio.sleep(0.2)
        say(title=await p.eval("document.title"))
        # The caller may change the server before the guest joins; one line on stdin says go.
        await asyncio.get_running_loop().run_in_executor(None, sys.stdin.readline)
        await p.eval("document.getElementById('name').focus()")
        await p.call("Input.insertText", text=name)
        await p.eval("document.getElementById('join').click()")
        # Further lines "click ID" press the page's buttons.
        clicks = asyncio.Queue()
        loop = asyncio.get_running_loop()

        def read_clicks():
            for line in sys.stdin:
                if line.startswith("click "):
                    loop.call_soon_threadsafe(clicks.put_nowait, line.split()[1])

        threading.Thread(target=read_clicks, daemon=True).start()
        last = None
        deadline = time.time() + seconds
        while time.time() < deadline:
            while not clicks.empty():
                target = clicks.get_nowait()
                await p.eval(f"document.getElementById({json.dumps(target)}).click()")
            state = json.loads(await p.eval(STATE))
            if state != last:
                say(**state)
                last = state
                if state["status"] in ENDED:
                    return 0
            await asyncio.sleep(0.2)
        say(timeout=True)
        return 1


def main():
    import argparse
    a = argparse.ArgumentParser()
    a.add_argument("link")
    a.add_argument("name")
    a.add_argument("seconds", nargs="?", type=float, default=90)
    a.add_argument("--video")
    a.add_argument("--audio")
    a.add_argument("--no-encoder", action="store_true")
    a.add_argument("--no-48k", action="store_true")
    o = a.parse_args()
    # Terminated by the test: still stop the browser and remove the profile.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    extra = []
    if o.video:
        extra.append(f"--use-file-for-fake-video-capture={o.video}")
    if o.audio:
        extra.append(f"--use-file-for-fake-audio-capture={o.audio}")
    scripts = ([NO_ENCODER] if o.no_encoder else []) + ([NO_48K] if o.no_48k else [])
    profile = tempfile.mkdtemp(prefix="zevor-guest-")
    try:
        started, why = start_browser(profile, extra)
        if not started:
            say(skip=why)
            return 3
        proc, port = started
        try:
            return asyncio.run(drive(port, o.link, o.name, o.seconds, scripts))
        finally:
            stop_browser(proc)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
