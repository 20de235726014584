// Runs the guest page's worklet outside a browser: a stand-in worklet scope at
// a chosen context rate, a 440 Hz tone through both processors. Prints one
// line per failed check and "ok" when none failed.
const fs = require("fs");
const vm = require("vm");

function load(rate) {
  const processors = {};
  class AudioWorkletProcessor { constructor() { this.port = { sent: [], postMessage(m) { this.sent.push(m); } }; } }
  const scope = { sampleRate: rate, AudioWorkletProcessor, Float32Array, Math,
                  registerProcessor: (name, cls) => { processors[name] = cls; } };
  vm.runInNewContext(fs.readFileSync(process.argv[2], "utf8"), scope);
  return processors;
}

function frequency(samples, rate) {
  let crossings = 0;
  for (let i = 1; i < samples.length; i++) if (samples[i - 1] < 0 && samples[i] >= 0) crossings++;
  return crossings / (samples.length / rate);
}

const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };

for (const rate of [48000, 44100, 32000, 96000]) {
  const p = load(rate);
  expect(p["dorbel-cap"] && p["dorbel-play"], `${rate}: both processors registered`);
  // The microphone: one second of 440 Hz in render blocks of 128 frames.
  const cap = new p["dorbel-cap"]();
  for (let b = 0; b < rate / 128; b++) {
    const block = new Float32Array(128);
    for (let i = 0; i < 128; i++) block[i] = 0.5 * Math.sin(2 * Math.PI * 440 * (b * 128 + i) / rate);
    expect(cap.process([[block]]) === true, `${rate}: capture keeps running`);
  }
  const wire = [];
  for (const m of cap.port.sent) for (const x of m) wire.push(x);
  expect(Math.abs(wire.length - 48000) < 200, `${rate}: capture gives 48 kHz (${wire.length} in 1 s)`);
  expect(Math.abs(frequency(wire, 48000) - 440) < 3, `${rate}: capture keeps the pitch (${frequency(wire, 48000)})`);

  // The return audio: 20 ms wire messages; silence until 60 ms are queued.
  const play = new p["dorbel-play"]();
  const out = () => [new Float32Array(128), new Float32Array(128)];
  const message = (k) => Float32Array.from({ length: 960 }, (_, i) => 0.5 * Math.sin(2 * Math.PI * 440 * (k * 960 + i) / 48000));
  play.add(message(0));
  play.add(message(1));
  let o = out();
  play.process([], [o]);
  expect(o[0].every((x) => x === 0), `${rate}: silent before the prebuffer`);
  const heard = [];
  for (let k = 2; k < 52; k++) {
    play.add(message(k));
    // As many render blocks as 20 ms take at the context's rate, on average.
    const blocks = Math.floor(((k - 1) * rate / 50) / 128) - Math.floor(((k - 2) * rate / 50) / 128);
    for (let b = 0; b < blocks; b++) {
      o = out();
      play.process([], [o]);
      for (let i = 0; i < 128; i++) { expect(o[1][i] === o[0][i], `${rate}: channels equal`); heard.push(o[0][i]); }
    }
  }
  expect(heard.length > rate * 0.9, `${rate}: played about a second`);
  const playing = heard.slice(Math.round(rate * 0.1));
  expect(playing.every((x, i) => i === 0 || x !== 0 || playing[i - 1] !== 0), `${rate}: no underrun at a steady pace`);
  expect(Math.abs(frequency(playing, rate) - 440) < 4, `${rate}: return audio keeps the pitch (${frequency(playing, rate)})`);

  // Past 300 ms the oldest blocks go; a dry queue waits for 60 ms again.
  const flood = new p["dorbel-play"]();
  for (let k = 0; k < 40; k++) flood.add(message(k));
  expect(flood.queued <= flood.cap && flood.queued >= flood.prebuffer, `${rate}: trimmed at the cap (${flood.queued})`);
  while (flood.queued > 0) flood.process([], [out()]);
  flood.process([], [out()]);  // the block that finds the queue dry
  expect(!flood.playing, `${rate}: waiting after running dry`);
  flood.add(message(0));
  o = out();
  flood.process([], [o]);
  expect(o[0].every((x) => x === 0), `${rate}: silent until the prebuffer again`);
}

if (failures.length) { for (const f of failures.slice(0, 20)) console.log(f); process.exit(1); }
console.log("ok");
