// The page in headless Chromium: it loads without a console error; after a click the title
// picture appears when it should, the same picture as our own frame for that moment; a key ends
// the intro and the blue ramp follows, as the native show does with that key at that retrace;
// the audio worklet receives sound; a dropped module plays with glimsa-play's line and a
// progress line; a dropped file that is no module gives glimsa-play's message.
//   node page_in_chromium.mjs PAGE_DIR NATIVE_BUILD_DIR WORK_DIR SOURCE_DIR
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { spawn } from 'node:child_process';
import { tmpdir } from 'node:os';
import { resolve } from 'node:path';
import { after, before, test } from 'node:test';
import puppeteer from 'puppeteer-core';
import { loadWasm, readPng, runNative, runWasm } from './support.mjs';

const [pageDir, nativeDir, workDir, sourceDir] = process.argv.slice(2).map((path) => resolve(path));
mkdirSync(workDir, { recursive: true });

let server = null;
let address = null;
let browser = null;
let page = null;
let userDataDir = null;
const consoleErrors = [];

before(async () => {
    // The page as tools/run-web.sh serves it, on a free port.
    server = spawn('python3', [`${sourceDir}/tools/serve-web.py`, pageDir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    address = await new Promise((resolve, reject) => {
        let text = '';
        server.stdout.on('data', (chunk) => {
            text += chunk;
            const found = /http:\/\/127\.0\.0\.1:\d+\//.exec(text);
            if (found) resolve(found[0]);
        });
        server.on('exit', (code) => reject(new Error(`serve-web.py ended with ${code}`)));
    });
    userDataDir = mkdtempSync(`${tmpdir()}/glimsa-chromium-`);
    const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', `--user-data-dir=${userDataDir}`];
    if (process.getuid?.() === 0) {
        args.push('--no-sandbox');
    }
    browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
    page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 1000 });
    page.on('console', (message) => {
        if (message.type() === 'error') consoleErrors.push(message.text());
    });
    page.on('pageerror', (error) => consoleErrors.push(error.message));
    await page.goto(address);
});

after(async () => {
    await browser?.close();
    server?.kill();
    if (userDataDir) rmSync(userDataDir, { recursive: true, force: true });
});

// The first frame of a run (wasm under Node, the same machine) that passes `test`.
async function firstFrame(options, test, limit) {
    const wasm = await loadWasm(pageDir);
    const run = await wasm.core.GlimsaRun.start(wasm.wasmModule, { ...options, output: () => {} });
    while (run.step() && run.retrace - 1 <= limit) {
        if (test(run.frame())) return run.retrace - 1;
        run.takeAudio();
    }
    throw new Error('no such frame');
}

function nonBlack(rgba) {
    for (let i = 0; i < rgba.length; i += 4) {
        if (rgba[i] || rgba[i + 1] || rgba[i + 2]) return true;
    }
    return false;
}
// The whole screen in one colour with blue only: the ramp.
function blueRamp(rgba) {
    if (rgba[0] !== 0 || rgba[1] !== 0 || rgba[2] === 0) return false;
    for (let i = 4; i < rgba.length; i += 4) {
        if (rgba[i] !== rgba[0] || rgba[i + 1] !== rgba[1] || rgba[i + 2] !== rgba[2]) return false;
    }
    return true;
}

// Waits until the canvas passes `test` (checked at every display refresh in the page), then
// holds the picture and returns the frame number it shows.
async function waitForCanvas(test, timeout) {
    const handle = await page.waitForFunction((source) => {
        const canvas = document.getElementById('picture');
        const rgba = canvas.getContext('2d').getImageData(0, 0, 320, 400).data;
        if (!new Function('rgba', source)(rgba)) return false;
        window.glimsaPage.hold = true;
        return window.glimsaPage.shownRetrace;
    }, { polling: 'raf', timeout }, `return (${test.toString()})(rgba);`);
    return handle.jsonValue();
}

// The canvas as shown on the screen (scaled), against our own frame: every screen pixel shows the
// frame's pixel under it (or, at a row boundary, the neighbouring row).
async function compareShownWith(frame) {
    const element = await page.$('#picture');
    const shot = `${workDir}/canvas.png`;
    await element.screenshot({ path: shot });
    const screen = readPng(shot);
    assert.ok(screen.width >= 640 && screen.width % 320 === 0, `whole-multiple width (${screen.width})`);
    assert.equal(screen.width * 3, screen.height * 4, '4:3');
    let wrong = 0;
    for (let y = 0; y < screen.height; y++) {
        const row = Math.floor(((y + 0.5) * 400) / screen.height);
        for (let x = 0; x < screen.width; x++) {
            const column = Math.floor(((x + 0.5) * 320) / screen.width);
            const at = 4 * (y * screen.width + x);
            const same = (r) => r >= 0 && r < 400 &&
                [0, 1, 2].every((c) => frame.rgba[4 * (r * 320 + column) + c] === screen.rgba[at + c]);
            if (!same(row) && !same(row - 1) && !same(row + 1)) wrong++;
        }
    }
    assert.equal(wrong, 0, 'screen pixels that are not the frame scaled');
}

function nativeFrame(n, extra = []) {
    const file = `${workDir}/native-${n}.png`;
    const result = runNative(`${nativeDir}/glimsa`, ['--headless', ...extra, '--screenshot', `${n}:${file}`]);
    assert.equal(result.status, 0, result.stderr);
    return readPng(file);
}

let keyRetrace = 0;

test('the page loads, and after a click the title picture appears at its time', async () => {
    await page.waitForFunction(() => window.glimsaPage?.ready === true, { timeout: 30000 });
    assert.equal(await page.$eval('#start', (overlay) => overlay.hidden), false, 'the start note shows');
    const titleFrame = await firstFrame({}, nonBlack, 2000);
    await page.click('#screen');
    const shown = await waitForCanvas(nonBlack, 30000);
    // The first picture shown is the machine's first title frame, or one of the next few when the
    // display's refreshes fell between them (60 a second against the VGA's 70).
    assert.ok(shown >= titleFrame && shown <= titleFrame + 3, `frame ${shown}, title from ${titleFrame}`);
    await compareShownWith(nativeFrame(shown));
    await page.evaluate(() => { window.glimsaPage.hold = false; });
    assert.deepEqual(consoleErrors, []);
});

test('a key ends the intro and the blue ramp follows', async () => {
    await page.keyboard.press('Space');
    const shown = await waitForCanvas(blueRamp, 30000);
    keyRetrace = await page.evaluate(() => window.glimsaPage.keyRetrace);
    assert.ok(keyRetrace > 0, 'the key reached the machine');
    // The same as the native show with Space at that retrace: the same first ramp frame.
    const key = { down: keyRetrace, up: keyRetrace + 1, packed: 0x393920 };
    const rampFrame = await firstFrame({ keys: [key] }, blueRamp, 4000);
    assert.ok(rampFrame < 530 + 1986, 'the key ended the intro early');
    assert.ok(shown >= rampFrame && shown <= rampFrame + 3, `frame ${shown}, ramp from ${rampFrame}`);
    await compareShownWith(nativeFrame(shown, ['--key', `${keyRetrace}:space`]));
    await page.evaluate(() => { window.glimsaPage.hold = false; });
});

test('the audio worklet receives sound', async () => {
    const stats = await page.evaluate(() => window.glimsaPage.audioStats());
    assert.equal(await page.evaluate(() => window.glimsaPage.soundBlocked), false);
    assert.ok(stats.received > 30870, `frames received: ${stats.received}`);
    assert.ok(stats.nonSilent > 30870, `samples that are not silence: ${stats.nonSilent}`);
    assert.equal(await page.$eval('#note', (note) => note.textContent), '');
});

async function dropFile(name, bytes) {
    await page.evaluate((fileName, base64) => {
        const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const transfer = new DataTransfer();
        transfer.items.add(new File([data], fileName));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, name, Buffer.from(bytes).toString('base64'));
}

test('a dropped module plays through the player, with glimsa-play\'s line and progress', async () => {
    const bytes = readFileSync(`${nativeDir}/glimsa.mod`);
    writeFileSync(`${workDir}/test.mod`, bytes);
    const native = runNative('sh', ['-c', `cd '${workDir}' && '${nativeDir}/glimsa-play' --headless --seconds 1 test.mod`]);
    assert.equal(native.status, 0, native.stderr);
    const before = (await page.evaluate(() => window.glimsaPage.audioStats())).nonSilent;
    await dropFile('test.mod', bytes);
    await page.waitForFunction(() => document.getElementById('module-line').textContent !== '', { timeout: 20000 });
    assert.equal(await page.$eval('#module-line', (line) => line.textContent), native.stdout.trim());
    await page.waitForFunction(() => /0:01\.\d/.test(document.getElementById('progress').textContent), { timeout: 20000 });
    assert.match(await page.$eval('#progress', (line) => line.textContent), /^order +\d+\/9 +row +\d+ +0:01\.\d $/);
    const after = (await page.evaluate(() => window.glimsaPage.audioStats())).nonSilent;
    assert.ok(after > before + 30870, 'the module sounds');
    assert.equal(await page.$eval('#message', (message) => message.textContent), '');
});

test('a dropped file that is no module gives glimsa-play\'s message', async () => {
    const bytes = Buffer.from('These are notes, not a module.\n'.repeat(3));
    writeFileSync(`${workDir}/notes.txt`, bytes);
    const native = runNative('sh', ['-c', `cd '${workDir}' && '${nativeDir}/glimsa-play' --headless notes.txt`]);
    assert.equal(native.status, 1);
    await dropFile('notes.txt', bytes);
    await page.waitForFunction(() => document.getElementById('message').textContent !== '', { timeout: 20000 });
    assert.equal(await page.$eval('#message', (message) => message.textContent), native.stderr.trim());
    // The module that was playing plays on.
    assert.match(await page.$eval('#module-line', (line) => line.textContent), /^test\.mod: "M\.K\."/);
    const progress = () => page.$eval('#progress', (line) => line.textContent);
    const now = await progress();
    await page.waitForFunction((was) => document.getElementById('progress').textContent !== was, { timeout: 5000 }, now);
    assert.deepEqual(consoleErrors, []);
});

test('fullscreen on the button and on F11, the picture at the largest whole multiple', async () => {
    const size = () => page.$eval('#picture', (canvas) => {
        const box = canvas.getBoundingClientRect();
        return [box.width, box.height];
    });
    assert.deepEqual(await size(), [960, 720], 'in the 1280 x 1000 page: 3 x 320 by 3 x 240');
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'screen', { timeout: 5000 });
    // The largest whole multiple of 320 x 240 the fullscreen area holds, in the middle.
    const [width, height] = await page.evaluate(() => [document.fullscreenElement.clientWidth,
        document.fullscreenElement.clientHeight]);
    const scale = Math.floor(Math.min(width / 320, height / 240));
    await page.waitForFunction((w) => document.getElementById('picture').getBoundingClientRect().width === w,
        { timeout: 5000 }, 320 * scale);
    assert.deepEqual(await size(), [320 * scale, 240 * scale], `fullscreen ${width} x ${height}`);
    const box = await page.$eval('#picture', (canvas) => canvas.getBoundingClientRect().toJSON());
    assert.equal(box.left * 2 + box.width, width);
    assert.equal(box.top * 2 + box.height, height);
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 5000 });
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'screen', { timeout: 5000 });
    await page.evaluate(() => document.exitFullscreen());
});

test('sound blocked by the browser: a note on the page, and the show runs on', async () => {
    const context = await browser.createBrowserContext();
    const blocked = await context.newPage();
    // Headless Chromium does not hold sound back until a gesture, so the page gets a browser that
    // does: while the flag is up, a new AudioContext starts suspended and resume() waits forever,
    // as a desktop browser's does without a gesture.
    await blocked.evaluateOnNewDocument(() => {
        window.soundHeldBack = true;
        const Original = window.AudioContext;
        window.AudioContext = class extends Original {
            constructor(options) {
                super(options);
                if (window.soundHeldBack) super.suspend();
            }
            resume() {
                return window.soundHeldBack ? new Promise(() => {}) : super.resume();
            }
        };
    });
    const errors = [];
    blocked.on('pageerror', (error) => errors.push(error.message));
    await blocked.goto(address);
    await blocked.waitForFunction(() => window.glimsaPage?.ready === true, { timeout: 30000 });
    await blocked.evaluate(() => window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space', key: ' ' })));
    await blocked.waitForFunction(() => window.glimsaPage.soundBlocked && window.glimsaPage.retrace > 35,
        { timeout: 20000 });
    assert.match(await blocked.$eval('#note', (note) => note.textContent), /Sound is blocked/);
    // A click lets it play.
    await blocked.evaluate(() => { window.soundHeldBack = false; });
    await blocked.click('#screen');
    await blocked.waitForFunction(() => !window.glimsaPage.soundBlocked, { timeout: 10000 });
    assert.equal(await blocked.$eval('#note', (note) => note.textContent), '');
    assert.deepEqual(errors, []);
    await context.close();
});
