// The audio worklet: plays the card's output as the page queues it (interleaved stereo 16-bit
// chunks at the context's rate, which is the card's own rate), and tells the page how far it has
// played, which is the clock the page paces the machine by.
class GlimsaOutput extends AudioWorkletProcessor {
    constructor() {
        super();
        this.chunks = [];
        this.offset = 0;  // frames of chunks[0] already played
        this.played = 0;  // frames played since the last reset
        this.received = 0;
        this.nonSilent = 0;  // samples received that are not zero
        this.underruns = 0;  // frames played as silence because the queue was empty
        this.quanta = 0;
        this.generation = 0;
        this.port.onmessage = (event) => {
            if (event.data.reset !== undefined) {
                this.chunks = [];
                this.offset = 0;
                this.played = 0;
                this.generation = event.data.reset;
                return;
            }
            const chunk = event.data;
            for (let i = 0; i < chunk.length; i++) {
                if (chunk[i] !== 0) this.nonSilent++;
            }
            this.received += chunk.length / 2;
            this.chunks.push(chunk);
        };
    }

    process(inputs, outputs) {
        const left = outputs[0][0];
        const right = outputs[0][1] ?? left;
        for (let i = 0; i < left.length; i++) {
            const chunk = this.chunks[0];
            if (chunk === undefined) {
                left[i] = 0;
                right[i] = 0;
                this.underruns++;
                continue;
            }
            left[i] = chunk[2 * this.offset] / 32768;
            right[i] = chunk[2 * this.offset + 1] / 32768;
            this.played++;
            if (++this.offset * 2 >= chunk.length) {
                this.chunks.shift();
                this.offset = 0;
            }
        }
        // About every 8 ms at the card's rate: the page's clock and its prompt to queue more.
        if (++this.quanta % 2 === 0) {
            this.port.postMessage({
                generation: this.generation, played: this.played, received: this.received, nonSilent: this.nonSilent,
                underruns: this.underruns,
            });
        }
        return true;
    }
}

registerProcessor('glimsa-output', GlimsaOutput);
