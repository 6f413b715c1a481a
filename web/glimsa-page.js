// The page: a front end for the emulated PC like the SDL window. The picture on a canvas (4:3,
// whole-multiple nearest-neighbour scaling, letterboxed), the keys to the emulated keyboard
// through the shared PC key table, and the card's output through an AudioWorklet at the card's
// own rate. The sound queue is the master clock: the machine runs one retrace at a time while
// the queue holds less than kQueueTargetMs, and each frame is shown at the first display refresh
// after its sound has begun to play.
import { compileGlimsa, GlimsaRun, KeyRole } from './glimsa-core.js';
import { keyModifiers, keyUsage, layoutLetter } from './keys.js';

const kQueueTargetMs = 40;  // one retrace adds 14.3 ms: the queue stays within 20-60 ms
const kWidth = 320;
const kHeight = 400;

const screen = document.getElementById('screen');
const canvas = document.getElementById('picture');
const context2d = canvas.getContext('2d');
const overlay = document.getElementById('start');
const note = document.getElementById('note');
const moduleLine = document.getElementById('module-line');
const progress = document.getElementById('progress');
const message = document.getElementById('message');
const consoleText = document.getElementById('console');

// What tests and curious users can look at.
const state = {
    ready: false, started: false, program: null, ended: false, status: null, retrace: 0,
    audioStats: () => sound?.stats ?? null, audioState: () => sound?.context.state ?? null,
    shownRetrace: 0, keyRetrace: 0, soundBlocked: false, queueMs: 0, error: null,
    hold: false,  // true: the picture stays as it is (for a capture of the canvas)
};
window.glimsaPage = state;

function reportError(error) {
    state.error = String(error);
    message.textContent = `The page stopped: ${error}`;
}

// --- Scaling ---------------------------------------------------------------------------------

function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const width = screen.clientWidth * ratio;
    const height = screen.clientHeight * ratio;
    const scale = Math.max(1, Math.floor(Math.min(width / 320, height / 240)));
    canvas.style.width = `${(320 * scale) / ratio}px`;
    canvas.style.height = `${(240 * scale) / ratio}px`;
}
new ResizeObserver(fitCanvas).observe(screen);
window.addEventListener('resize', fitCanvas);

function toggleFullscreen() {
    if (document.fullscreenElement) {
        document.exitFullscreen();
    } else {
        screen.requestFullscreen?.().catch(() => {});
    }
}
document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);

// --- Sound -----------------------------------------------------------------------------------

class Sound {
    constructor(rate) {
        this.rate = rate;
        this.played = 0;
        this.generation = 0;  // counts resets: reports from before the last one are ignored
        this.reportedAt = performance.now();
        this.stats = { played: 0, received: 0, nonSilent: 0, underruns: 0 };
        this.node = null;
        this.onPlayed = () => {};
        this.context = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
        this.context.resume().catch(() => {});
    }

    async open() {
        await this.context.audioWorklet.addModule('glimsa-audio.js');
        this.node = new AudioWorkletNode(this.context, 'glimsa-output', {
            numberOfInputs: 0, outputChannelCount: [2],
        });
        this.node.connect(this.context.destination);
        this.node.port.postMessage({ reset: this.generation });
        this.node.port.onmessage = (event) => {
            if (event.data.generation !== this.generation) return;
            this.stats = event.data;
            this.played = event.data.played;
            this.reportedAt = performance.now();
            this.onPlayed();
        };
    }

    get running() { return this.node !== null && this.context.state === 'running'; }

    reset() {
        this.generation++;
        this.node?.port.postMessage({ reset: this.generation });
        this.played = 0;
        this.reportedAt = performance.now();
    }

    queue(samples) {
        this.node.port.postMessage(samples, [samples.buffer]);
    }

    // Frames played by now: the worklet's last count (it reports about every 8 ms). Not moved on
    // by the time since: when the queue runs dry the count stops, and so must the clock.
    playedNow() {
        return this.played;
    }
}

let sound = null;

function updateSoundNote() {
    if (sound === null) return;
    state.soundBlocked = !sound.running;
    note.textContent = state.soundBlocked
        ? 'Sound is blocked by the browser: click the page to allow it (the show runs on silently).'
        : '';
}

// --- One run on the page ---------------------------------------------------------------------

let wasmModule = null;
let session = null;
let nextShow = null;  // a show run made ready ahead, so the first click can open the sound at its rate

// What the C++ side writes to its standard output and error: only faults it reports before it
// stops, shown on the page.
function hostOutput(fd, text) {
    message.textContent += text;
}

async function prepareShow() {
    nextShow = await GlimsaRun.start(wasmModule, { program: 'show', output: hostOutput });
}

class Session {
    constructor(run, program) {
        this.run = run;
        this.program = program;
        this.sent = 0;  // stream frames queued
        this.frames = [];  // {at: stream frame, rgba, retrace} waiting for their sound
        this.keys = [];  // key events since the last retrace
        this.held = new Map();  // code -> packed key
        this.wallStart = performance.now();
        this.stopped = false;
        this.rate = run.audioRate;
        this.soundOn = false;  // the stream goes to the worklet, whose count is the clock
        this.soundOffset = 0;  // stream frames played before the worklet's count began
    }

    wallPlayed() {
        return ((performance.now() - this.wallStart) * this.rate) / 1000;
    }

    // Stream frames played: the sound device's clock, or the wall clock while there is no sound.
    // When the sound comes on, the worklet's queue is empty: its count starts at what the machine
    // has made so far.
    played() {
        if (sound?.running) {
            if (!this.soundOn) {
                this.soundOffset = this.sent - sound.playedNow();
                this.soundOn = true;
            }
            return sound.playedNow() + this.soundOffset;
        }
        if (this.soundOn) {
            this.soundOn = false;
            this.wallStart = performance.now() - ((sound.playedNow() + this.soundOffset) * 1000) / this.rate;
        }
        return this.wallPlayed();
    }

    applyKeys() {
        const pressed = new Set();
        const later = [];
        for (const event of this.keys) {
            if (event.down) {
                this.run.key(true, event.packed);
                state.keyRetrace = this.run.retrace;
                pressed.add(event.code);
            } else if (pressed.has(event.code)) {
                later.push(event);  // pressed and released before this retrace: up at the next
            } else {
                this.run.key(false, event.packed);
            }
        }
        this.keys = later;
    }

    // Runs the machine while the sound queue is short.
    pump() {
        if (this.stopped) return;
        const target = (kQueueTargetMs * this.rate) / 1000;
        let steps = 0;
        while (!this.run.ended && this.sent - this.played() < target && steps < 40) {
            this.applyKeys();
            const going = this.run.step();
            steps++;
            this.takeOutput();
            if (!going) {
                this.finish();
                break;
            }
        }
        state.queueMs = ((this.sent - this.played()) * 1000) / this.rate;
    }

    takeOutput() {
        const run = this.run;
        const samples = run.takeAudio();
        if (samples.length > 0) {
            this.sent += samples.length / 2;
            if (this.soundOn) sound.queue(samples);  // hands the buffer over: count it first
        }
        const text = run.takeConsole();
        if (text) consoleText.textContent += text;
        state.retrace = run.retrace;
        if (this.program === 'show' && run.retrace > 0 && !run.ended) {
            const at = (run.frameNs * this.rate) / 1e9;
            this.frames.push({ at, rgba: new Uint8ClampedArray(run.frame()), retrace: run.retrace });
        }
        if (this.program === 'play') {
            const line = run.progress;
            if (line) progress.textContent = line;
        }
    }

    // At a display refresh: the newest frame whose sound has begun.
    present() {
        if (state.hold) return;
        const played = this.played();
        let due = null;
        while (this.frames.length > 0 && this.frames[0].at <= played) {
            due = this.frames.shift();
        }
        if (due !== null) {
            context2d.putImageData(new ImageData(due.rgba, kWidth, kHeight), 0, 0);
            state.shownRetrace = due.retrace - 1;
        }
    }

    finish() {
        const run = this.run;
        state.ended = true;
        state.status = run.status;
        if (run.message) message.textContent = run.message;
        if (this.program === 'show') {
            overlay.textContent = 'The show has ended. Click or press a key to run it again';
            overlay.hidden = false;
        }
    }

    stop() {
        this.stopped = true;
    }
}

function tick() {
    if (session !== null) {
        try {
            session.pump();
            session.present();
        } catch (error) {
            session.stop();
            reportError(error);
        }
    }
    requestAnimationFrame(tick);
}

// Without a display refresh (a hidden tab) the machine still runs by the sound clock.
setInterval(() => {
    if (session !== null && document.hidden) {
        try {
            session.pump();
        } catch (error) {
            session.stop();
            reportError(error);
        }
    }
}, 10);

// A new run replaces the one on the page, unless its file does not load (then the message shows
// and what was running goes on).
async function startRun(options) {
    let run = null;
    if (options.program === 'show' && nextShow !== null) {
        run = nextShow;
        nextShow = null;
        prepareShow().catch(reportError);
    } else {
        run = await GlimsaRun.start(wasmModule, { ...options, output: hostOutput });
    }
    message.textContent = '';
    if (run.failed) {
        message.textContent = run.message;
        return false;
    }
    session?.stop();
    sound?.reset();
    state.ended = false;
    state.status = null;
    state.shownRetrace = 0;
    state.program = options.program ?? 'show';
    session = new Session(run, state.program);
    return true;
}

function clearLines() {
    moduleLine.textContent = '';
    progress.textContent = '';
    consoleText.textContent = '';
}

async function startShow() {
    clearLines();
    context2d.clearRect(0, 0, kWidth, kHeight);
    await startRun({ program: 'show' });
}

async function playModule(file) {
    ensureStarted(false);
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (!(await startRun({ program: 'play', module: bytes, fileName: file.name }))) return;
    clearLines();
    context2d.fillStyle = '#000';
    context2d.fillRect(0, 0, kWidth, kHeight);
    // The line about the module comes once the program has loaded it.
    const waitForLine = () => {
        if (session?.program !== 'play') return;
        const line = session.run.description;
        if (line) moduleLine.textContent = line;
        else if (!session.run.ended) setTimeout(waitForLine, 20);
    };
    waitForLine();
}

// The first click or key: sound may start now (browsers allow it only after a user gesture).
function ensureStarted(runShow) {
    overlay.hidden = true;
    if (sound === null && nextShow !== null) {
        try {
            sound = new Sound(nextShow.audioRate);
            sound.onPlayed = () => session?.pump();
            sound.open().then(updateSoundNote, (error) => {
                note.textContent = `No sound: ${error}`;
                state.soundBlocked = true;
            });
            sound.context.onstatechange = updateSoundNote;
            setTimeout(updateSoundNote, 500);
        } catch (error) {
            note.textContent = `No sound: ${error}`;
            state.soundBlocked = true;
        }
    } else if (sound !== null && sound.context.state !== 'running') {
        sound.context.resume().then(updateSoundNote, () => {});
    }
    if (!state.started || (runShow && state.ended && state.program === 'show')) {
        state.started = true;
        if (runShow) startShow().catch(reportError);
    }
}

overlay.addEventListener('click', () => ensureStarted(true));
screen.addEventListener('click', () => ensureStarted(true));
document.getElementById('show').addEventListener('click', () => {
    ensureStarted(false);
    startShow().catch(reportError);
});
document.getElementById('choose').addEventListener('change', (event) => {
    const file = event.target.files[0];
    if (file) playModule(file).catch(reportError);
    event.target.value = '';
});

// --- Keys ------------------------------------------------------------------------------------

window.addEventListener('keydown', (event) => {
    if (!state.ready || event.target instanceof HTMLInputElement) return;
    if (!state.started || (state.ended && state.program === 'show')) {
        event.preventDefault();
        ensureStarted(true);
        return;
    }
    // Any instance of the module maps keys: the running one, or the one made ready ahead.
    const mapper = session?.run ?? nextShow;
    if (mapper === null) return;
    const mapped = mapper.mapKey(keyUsage(event.code), layoutLetter(event), keyModifiers(event));
    const role = mapped >>> 24;
    if (role === KeyRole.toggleFullscreen) {
        event.preventDefault();
        if (!event.repeat) toggleFullscreen();
        return;
    }
    if (role !== KeyRole.machine || session === null) return;
    // Typematic repeats reach the machine as further presses, as the window's do.
    event.preventDefault();
    const packed = mapped & 0xFFFFFF;
    if (!session.held.has(event.code)) session.held.set(event.code, packed);
    session.keys.push({ down: true, packed, code: event.code });
});

window.addEventListener('keyup', (event) => {
    const packed = session?.held.get(event.code);
    if (packed === undefined) return;
    event.preventDefault();
    session.held.delete(event.code);
    session.keys.push({ down: false, packed, code: event.code });
});

// --- Dropping a module -----------------------------------------------------------------------

window.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
});
window.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
window.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const file = event.dataTransfer?.files?.[0];
    if (file) playModule(file).catch(reportError);
});

// --- Start-up --------------------------------------------------------------------------------

try {
    const response = await fetch('glimsa.wasm');
    if (!response.ok) throw new Error(`glimsa.wasm: ${response.status} ${response.statusText}`);
    wasmModule = await compileGlimsa(await response.arrayBuffer());
    await prepareShow();
    state.ready = true;
    fitCanvas();
    requestAnimationFrame(tick);
} catch (error) {
    reportError(error);
}
