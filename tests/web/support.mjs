// Helpers the web checks share: running the native commands, reading their PNG and WAV files,
// and running the wasm build under Node.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { inflateSync } from 'node:zlib';
import { pathToFileURL } from 'node:url';

export function sha1(bytes) {
    return createHash('sha1').update(bytes).digest('hex');
}

// A native command's exit status, standard output and standard error.
export function runNative(command, args) {
    try {
        const stdout = execFileSync(command, args, { stdio: ['ignore', 'pipe', 'pipe'], encoding: 'utf8' });
        return { status: 0, stdout, stderr: '' };
    } catch (error) {
        if (typeof error.status !== 'number') {
            throw error;
        }
        return { status: error.status, stdout: error.stdout, stderr: error.stderr };
    }
}

// An 8-bit RGB, RGBA or palette PNG as RGBA bytes.
export function readPng(path) {
    const file = readFileSync(path);
    let at = 8;
    let width = 0;
    let height = 0;
    let channels = 0;
    let palette = null;
    const data = [];
    while (at < file.length) {
        const length = file.readUInt32BE(at);
        const type = file.toString('latin1', at + 4, at + 8);
        const body = file.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 3 && body[9] !== 6) || body[12] !== 0) {
                throw new Error(`${path}: only 8-bit RGB/RGBA/palette PNGs without interlace are read here`);
            }
            channels = body[9] === 2 ? 3 : body[9] === 3 ? 1 : 4;
        } else if (type === 'PLTE') {
            palette = body;
        } else if (type === 'IDAT') {
            data.push(body);
        }
        at += 12 + length;
    }
    const raw = inflateSync(Buffer.concat(data));
    const stride = width * channels;
    const pixels = Buffer.alloc(stride * height);
    for (let y = 0; y < height; y++) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        const out = pixels.subarray(y * stride, (y + 1) * stride);
        const up = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
        for (let x = 0; x < stride; x++) {
            const a = x >= channels ? out[x - channels] : 0;
            const b = up[x];
            const c = x >= channels ? up[x - channels] : 0;
            let value = line[x];
            if (filter === 1) value += a;
            else if (filter === 2) value += b;
            else if (filter === 3) value += (a + b) >> 1;
            else if (filter === 4) {
                const p = a + b - c;
                const pa = Math.abs(p - a);
                const pb = Math.abs(p - b);
                const pc = Math.abs(p - c);
                value += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            out[x] = value & 0xFF;
        }
    }
    const rgba = Buffer.alloc(width * height * 4);
    if (channels === 1) {
        for (let i = 0; i < width * height; i++) {
            const colour = 3 * pixels[i];
            rgba[4 * i] = palette[colour];
            rgba[4 * i + 1] = palette[colour + 1];
            rgba[4 * i + 2] = palette[colour + 2];
            rgba[4 * i + 3] = 255;
        }
        return { width, height, rgba };
    }
    for (let i = 0; i < width * height; i++) {
        rgba[4 * i] = pixels[channels * i];
        rgba[4 * i + 1] = pixels[channels * i + 1];
        rgba[4 * i + 2] = pixels[channels * i + 2];
        rgba[4 * i + 3] = channels === 4 ? pixels[channels * i + 3] : 255;
    }
    return { width, height, rgba };
}

// The sample bytes of a WAV file's data chunk.
export function wavData(path) {
    const file = readFileSync(path);
    let at = 12;
    while (at + 8 <= file.length) {
        const id = file.toString('latin1', at, at + 4);
        const length = file.readUInt32LE(at + 4);
        if (id === 'data') {
            return file.subarray(at + 8, at + 8 + length);
        }
        at += 8 + length + (length & 1);
    }
    throw new Error(`${path}: no data chunk`);
}

// The built page's wasm module and its loader.
export async function loadWasm(pageDir) {
    const core = await import(pathToFileURL(`${pageDir}/glimsa-core.js`).href);
    const wasmModule = await core.compileGlimsa(readFileSync(`${pageDir}/glimsa.wasm`));
    return { core, wasmModule };
}

// Runs a whole run to its end. Returns the run, its sound (one Int16Array), the frames asked
// for (frame number -> RGBA copy; frame N is the one scanned out after retrace N) and what it
// printed.
export async function runWasm({ core, wasmModule }, options, frameNumbers = []) {
    const run = await core.GlimsaRun.start(wasmModule, { ...options, output: () => {} });
    const chunks = [];
    const frames = new Map();
    let console = '';
    const wanted = new Set(frameNumbers);
    while (run.step()) {
        const number = run.retrace - 1;
        if (wanted.has(number)) {
            frames.set(number, Buffer.from(run.frame()));
        }
        chunks.push(run.takeAudio());
        console += run.takeConsole();
    }
    chunks.push(run.takeAudio());
    console += run.takeConsole();
    const length = chunks.reduce((sum, chunk) => sum + chunk.length, 0);
    const audio = new Int16Array(length);
    let at = 0;
    for (const chunk of chunks) {
        audio.set(chunk, at);
        at += chunk.length;
    }
    return { run, audio, frames, console };
}
