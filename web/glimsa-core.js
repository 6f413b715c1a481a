// The wasm module of the program and the emulated PC, as the page and the Node checks drive it:
// the few WASI calls it makes, the Asyncify protocol that lets the machine hand control back at
// each retrace, and one run (the show, or a module played as glimsa-play plays it).

const WASI_EBADF = 8;
const WASI_ENOSYS = 52;

function wasiImports(getMemory, output) {
    const decoder = new TextDecoder();
    return {
        fd_write(fd, iovs, count, written) {
            const view = new DataView(getMemory().buffer);
            let total = 0;
            let text = '';
            for (let i = 0; i < count; i++) {
                const at = view.getUint32(iovs + 8 * i, true);
                const length = view.getUint32(iovs + 8 * i + 4, true);
                text += decoder.decode(new Uint8Array(getMemory().buffer, at, length));
                total += length;
            }
            output(fd, text);
            view.setUint32(written, total, true);
            return 0;
        },
        fd_close: () => 0,
        fd_seek: () => WASI_ENOSYS,
        fd_fdstat_get: (fd) => (fd <= 2 ? 0 : WASI_EBADF),
    };
}

export async function compileGlimsa(bytes) {
    return WebAssembly.compile(bytes);
}

export const Program = Object.freeze({ show: 0, play: 1 });

// One run in its own instance. `options`: program ('show' or 'play'), fixedRate (the card
// stepped at 44,100 Hz), module (bytes served as glimsa.mod; none: the built-in one), fileName
// (as glimsa-play names it), trace (collect the port trace), keys ([{down, up, packed}] scheduled
// ahead), output(fd, text) for what the C++ side writes to stdout/stderr.
export class GlimsaRun {
    static async start(wasmModule, options = {}) {
        const run = new GlimsaRun();
        let exports = null;
        const imports = {
            env: { glimsa_yield: () => run.yieldToPage() },
            wasi_snapshot_preview1: wasiImports(() => exports.memory,
                options.output ?? ((fd, text) => (fd === 2 ? console.error : console.log)(text))),
        };
        const instance = await WebAssembly.instantiate(wasmModule, imports);
        exports = instance.exports;
        run.exports = exports;
        exports._initialize();
        exports.glimsa_new_run(options.program === 'play' ? Program.play : Program.show,
            options.fixedRate ? 1 : 0);
        if (options.module) {
            const at = exports.glimsa_module_buffer(options.module.length);
            new Uint8Array(exports.memory.buffer, at, options.module.length).set(options.module);
        }
        const name = new TextEncoder().encode(options.fileName ?? 'glimsa.mod');
        const nameAt = exports.glimsa_name_buffer(name.length);
        new Uint8Array(exports.memory.buffer, nameAt, name.length).set(name);
        run.data = exports.glimsa_asyncify_data();
        run.dataSize = exports.glimsa_asyncify_size();
        run.paused = false;
        run.ended = false;
        if (exports.glimsa_prepare(options.trace ? 1 : 0) !== 0) {
            run.ended = true;
            run.failed = true;
            return run;
        }
        for (const key of options.keys ?? []) {
            exports.glimsa_schedule_key(key.down, key.up, key.packed);
        }
        return run;
    }

    yieldToPage() {
        const ex = this.exports;
        if (ex.asyncify_get_state() === 2) {
            ex.asyncify_stop_rewind();  // resumed: carry on from the retrace
            return;
        }
        const view = new DataView(ex.memory.buffer);
        view.setUint32(this.data, this.data + 8, true);
        view.setUint32(this.data + 4, this.data + this.dataSize, true);
        ex.asyncify_start_unwind(this.data);
    }

    // Runs the machine to the next retrace (or the end). Returns false once the run has ended.
    step() {
        if (this.ended) {
            return false;
        }
        const ex = this.exports;
        if (this.paused) {
            ex.asyncify_start_rewind(this.data);
        }
        ex.glimsa_run();
        if (ex.asyncify_get_state() === 1) {
            ex.asyncify_stop_unwind();
            this.paused = true;
        } else {
            this.paused = false;
        }
        if (ex.glimsa_ended()) {
            this.ended = true;
        }
        return !this.ended;
    }

    get status() { return this.exports.glimsa_status(); }
    get retrace() { return this.exports.glimsa_retrace(); }
    get nowNs() { return this.exports.glimsa_now_ns(); }
    get frameNs() { return this.exports.glimsa_frame_ns(); }
    get audioRate() { return this.exports.glimsa_audio_rate(); }
    get convertedSoundFrames() { return this.exports.glimsa_converted_sound_frames(); }

    // The frame scanned out before the retrace the machine stopped at: 320 x 400 RGBA bytes (a
    // view into the module's memory, valid until the next step).
    frame() {
        return new Uint8ClampedArray(this.exports.memory.buffer, this.exports.glimsa_frame(),
            320 * 400 * 4);
    }

    // The sound made since the last call, interleaved stereo 16-bit (a copy).
    takeAudio() {
        const ex = this.exports;
        const frames = ex.glimsa_audio_frames();
        const samples = new Int16Array(ex.memory.buffer, ex.glimsa_audio(), 2 * frames).slice();
        ex.glimsa_audio_clear();
        return samples;
    }

    text(which) {
        const ex = this.exports;
        const at = ex.glimsa_text(which);
        const length = ex.glimsa_text_length();
        return new TextDecoder().decode(new Uint8Array(ex.memory.buffer, at, length));
    }
    takeConsole() { return this.text(0); }
    get message() { return this.text(1); }
    get description() { return this.text(2); }
    get progress() { return this.text(3); }
    get trace() { return this.text(4); }

    // role << 24 | make << 16 | BIOS scan << 8 | character, through the shared key table.
    mapKey(usage, letter, modifiers) { return this.exports.glimsa_map_key(usage, letter, modifiers) >>> 0; }
    key(down, packed) { this.exports.glimsa_key(down ? 1 : 0, packed); }
}

export const KeyRole = Object.freeze({ machine: 0, toggleFullscreen: 1, interrupt: 2, ignored: 3 });
