// Audio worklet of the guest page. The wire is 48 kHz both ways; a context
// that could not be opened at 48 kHz runs at another rate, so the microphone
// is resampled to 48 kHz and the return audio to the context's rate, and the
// guest's voice keeps its pitch while neither side's queue runs dry or over.
const WIRE_RATE = 48000;

class Resampler {
  constructor(from, to) {
    this.step = from / to; // input samples per output sample
    this.pos = 0;
    this.prev = 0;
    this.primed = false;
  }
  run(input) {
    if (this.step === 1) return Float32Array.from(input);
    const out = new Float32Array(Math.ceil(input.length / this.step) + 2);
    let n = 0;
    for (let i = 0; i < input.length; i++) {
      const x = input[i];
      if (!this.primed) { this.prev = x; this.primed = true; continue; }
      while (this.pos < 1) { out[n++] = this.prev + (x - this.prev) * this.pos; this.pos += this.step; }
      this.pos -= 1;
      this.prev = x;
    }
    return out.subarray(0, n);
  }
}

class DorbelCap extends AudioWorkletProcessor {
  constructor() {
    super();
    this.resampler = new Resampler(sampleRate, WIRE_RATE);
  }
  process(inputs) {
    const channel = inputs[0] && inputs[0][0];
    if (channel) {
      const samples = Float32Array.from(this.resampler.run(channel));
      if (samples.length) this.port.postMessage(samples, [samples.buffer]);
    }
    return true;
  }
}

class DorbelPlay extends AudioWorkletProcessor {
  constructor() {
    super();
    this.resampler = new Resampler(WIRE_RATE, sampleRate);
    // 60 ms before playing, 300 ms at most, at the context's rate.
    this.prebuffer = Math.round(2880 * sampleRate / WIRE_RATE);
    this.cap = Math.round(14400 * sampleRate / WIRE_RATE);
    this.blocks = [];
    this.offset = 0; // read position in the first block
    this.queued = 0;
    this.playing = false;
    this.port.onmessage = (e) => this.add(e.data);
  }
  add(wire) {
    const block = this.resampler.run(wire);
    if (!block.length) return;
    this.blocks.push(Float32Array.from(block));
    this.queued += block.length;
    if (this.queued <= this.cap) return;
    while (this.blocks.length > 1) {
      const first = this.blocks[0].length - this.offset;
      if (this.queued - first < this.prebuffer) break;
      this.blocks.shift();
      this.offset = 0;
      this.queued -= first;
    }
  }
  process(inputs, outputs) {
    const out = outputs[0];
    const first = out[0];
    if (!this.playing && this.queued >= this.prebuffer) this.playing = true;
    let n = 0;
    if (this.playing) {
      while (n < first.length && this.blocks.length) {
        const block = this.blocks[0];
        const take = Math.min(first.length - n, block.length - this.offset);
        first.set(block.subarray(this.offset, this.offset + take), n);
        n += take;
        this.offset += take;
        this.queued -= take;
        if (this.offset === block.length) { this.blocks.shift(); this.offset = 0; }
      }
      if (n < first.length) { this.playing = false; this.queued = 0; this.blocks = []; this.offset = 0; }
    }
    first.fill(0, n);
    for (let c = 1; c < out.length; c++) out[c].set(first);
    return true;
  }
}

registerProcessor("dorbel-cap", DorbelCap);
registerProcessor("dorbel-play", DorbelPlay);
