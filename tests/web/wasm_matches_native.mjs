// The wasm build under Node against the native build, for the same options: the same port
// trace, the same frames and the same sound bytes, for the show and for a module played as
// glimsa-play plays it, and glimsa-play's own lines and messages.
//   node wasm_matches_native.mjs PAGE_DIR NATIVE_BUILD_DIR WORK_DIR
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { test } from 'node:test';
import { loadWasm, readPng, runNative, runWasm, sha1, wavData } from './support.mjs';

const [pageDir, nativeDir, workDir] = process.argv.slice(2);
mkdirSync(workDir, { recursive: true });
const glimsa = `${nativeDir}/glimsa`;
const glimsaPlay = `${nativeDir}/glimsa-play`;
const wasm = await loadWasm(pageDir);

// Frames across the show: the black start, the title, the typed intro, the blue ramp, the
// scroller.
// Frames across the show: the dark pause, the title, the hold after the key, the blue ramp, the
// scroller.
const frameNumbers = [60, 700, 1300, 1500, 2500, 3600];
// Space at retrace 1200 ends the intro early; packed as make 39h, BIOS scan 39h, character 20h.
const space = { down: 1200, up: 1201, packed: 0x393920 };

function int16Bytes(samples) {
    return Buffer.from(samples.buffer, samples.byteOffset, samples.byteLength);
}

test('the show: the same trace and frames as the native build at the card rate', async () => {
    const args = ['--headless', '--trace', `${workDir}/show.trace`, '--key', '1200:space'];
    for (const n of frameNumbers) {
        args.push('--screenshot', `${n}:${workDir}/show-${n}.png`);
    }
    const native = runNative(glimsa, args);
    assert.equal(native.status, 0, native.stderr);
    const { run, frames, console, audio } = await runWasm(wasm, { trace: true, keys: [space] }, frameNumbers);
    assert.equal(run.status, 0);
    assert.equal(console, native.stdout);
    assert.equal(sha1(run.trace), sha1(readFileSync(`${workDir}/show.trace`)));
    const pictures = new Set();
    for (const n of frameNumbers) {
        const png = readPng(`${workDir}/show-${n}.png`);
        assert.ok(frames.has(n), `frame ${n} was shown`);
        assert.equal(sha1(frames.get(n)), sha1(png.rgba), `frame ${n}`);
        pictures.add(sha1(png.rgba));
    }
    assert.ok(pictures.size >= 4, 'the frames compared show different pictures');
    // The stream the page plays is the card's output at the player's rate throughout.
    assert.equal(run.audioRate, 30870);
    assert.equal(run.convertedSoundFrames, 0);
    // ... and keeps time with the machine: as many frames as the run lasted, to the frame.
    const due = Math.floor((run.nowNs * 30870) / 1e9);
    assert.ok(Math.abs(audio.length / 2 - due) <= 1, `${audio.length / 2} stream frames for ${due} due`);
});

test('the show: the same sound bytes as the native build with the card at 44,100 Hz', async () => {
    const native = runNative(glimsa, ['--headless', '--gus-rate', 'fixed', '--wav', `${workDir}/fixed.wav`]);
    assert.equal(native.status, 0, native.stderr);
    const { run, audio } = await runWasm(wasm, { fixedRate: true });
    assert.equal(run.status, 0);
    const expected = wavData(`${workDir}/fixed.wav`);
    assert.ok(expected.length > 44100 * 4 * 50, 'the native WAV holds the whole show');
    assert.equal(audio.length * 2, expected.length);
    assert.equal(sha1(int16Bytes(audio)), sha1(expected));
});

test('a module: the same line, trace and sound as glimsa-play', async () => {
    const file = `${nativeDir}/glimsa.mod`;
    const native = runNative(glimsaPlay, ['--headless', '--gus-rate', 'fixed', '--wav', `${workDir}/play.wav`,
        '--trace', `${workDir}/play.trace`, file]);
    assert.equal(native.status, 0, native.stderr);
    const { run, audio } = await runWasm(wasm, {
        program: 'play', fixedRate: true, trace: true, fileName: file, module: readFileSync(file),
    });
    assert.equal(run.status, 0);
    assert.equal(`${run.description}\n`, native.stdout);
    assert.equal(sha1(run.trace), sha1(readFileSync(`${workDir}/play.trace`)));
    assert.equal(sha1(int16Bytes(audio)), sha1(wavData(`${workDir}/play.wav`)));
});

test('files that are no module: the same message as glimsa-play', async () => {
    const mod = readFileSync(`${nativeDir}/glimsa.mod`);
    const cases = [
        ['short.mod', mod.subarray(0, 100)],
        ['empty.mod', mod.subarray(0, 0)],
        ['header-only.mod', mod.subarray(0, 1084)],
    ];
    for (const [name, bytes] of cases) {
        const path = `${workDir}/${name}`;
        writeFileSync(path, bytes);
        const native = runNative(glimsaPlay, ['--headless', path]);
        const { run } = await runWasm(wasm, { program: 'play', fileName: path, module: bytes });
        assert.equal(run.status === 0 && !run.failed ? 0 : 1, native.status, name);
        const nativeMessage = native.stderr.trim();
        if (native.status !== 0) {
            assert.equal(run.message, nativeMessage, name);
        } else {
            assert.equal(`${run.description}\n`, native.stdout, name);
        }
    }
});
