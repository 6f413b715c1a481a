// The page's key codes reach the PC keyboard as the keys they name: every code the page knows,
// through its USB usage and the shared PC key table in the wasm module, types the character a US
// keyboard types with that key (or, for keys without one, gives the BIOS scan code of that key),
// and no two keys share a make code unless the PC keyboard has them so.
//   node key_codes.mjs PAGE_DIR
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { loadWasm } from './support.mjs';

const [pageDir] = process.argv.slice(2);
const { core, wasmModule } = await loadWasm(pageDir);
const { keyUsage } = await import(pathToFileURL(`${pageDir}/keys.js`).href);
const run = await core.GlimsaRun.start(wasmModule, { output: () => {} });

function map(code, modifiers = 0) {
    const event = { code, key: code.startsWith('Key') ? code.slice(3).toLowerCase() : '' };
    const letter = event.key.length === 1 ? event.key.charCodeAt(0) : 0;
    const packed = run.mapKey(keyUsage(code), letter, modifiers);
    return { role: packed >>> 24, make: (packed >> 16) & 0xFF, scan: (packed >> 8) & 0xFF, character: packed & 0xFF };
}

// Code, the character it types plain and with Shift.
const typing = [
    ['Backquote', '`', '~'], ['Minus', '-', '_'], ['Equal', '=', '+'], ['BracketLeft', '[', '{'],
    ['BracketRight', ']', '}'], ['Backslash', '\\', '|'], ['Semicolon', ';', ':'], ['Quote', "'", '"'],
    ['Comma', ',', '<'], ['Period', '.', '>'], ['Slash', '/', '?'], ['Space', ' ', ' '],
    ['Enter', '\r', '\r'], ['NumpadEnter', '\r', '\r'], ['Escape', '\x1b', '\x1b'], ['Tab', '\t', '\0'],
    ['Backspace', '\b', '\b'], ['NumpadMultiply', '*', '*'], ['NumpadSubtract', '-', '-'],
    ['NumpadAdd', '+', '+'], ['NumpadDivide', '/', '/'],
    ...'1234567890'.split('').map((digit, i) => [`Digit${digit}`, digit, '!@#$%^&*()'[i]]),
    ...'abcdefghijklmnopqrstuvwxyz'.split('').map((letter) => [`Key${letter.toUpperCase()}`, letter, letter.toUpperCase()]),
];
// Code and the BIOS scan code of a key that types nothing.
const extended = [
    ...Array.from({ length: 10 }, (_, i) => [`F${i + 1}`, 0x3B + i]), ['F12', 0x86],
    ['Home', 0x47], ['ArrowUp', 0x48], ['PageUp', 0x49], ['ArrowLeft', 0x4B], ['ArrowRight', 0x4D],
    ['End', 0x4F], ['ArrowDown', 0x50], ['PageDown', 0x51], ['Insert', 0x52], ['Delete', 0x53],
];

test('keys that type: the character, plain and with Shift', () => {
    for (const [code, plain, shifted] of typing) {
        const key = map(code);
        assert.equal(key.role, core.KeyRole.machine, code);
        assert.equal(String.fromCharCode(key.character), plain, code);
        assert.equal(String.fromCharCode(map(code, 1).character), shifted, `Shift+${code}`);
    }
});

test('keys that type nothing: their BIOS scan code', () => {
    for (const [code, scan] of extended) {
        const key = map(code);
        assert.equal(key.role, core.KeyRole.machine, code);
        assert.equal(key.character, 0, code);
        assert.equal(key.scan, scan, code);
    }
});

test('the window\'s keys and distinct make codes', () => {
    assert.equal(map('F11').role, core.KeyRole.toggleFullscreen);
    assert.equal(map('Enter', 4).role, core.KeyRole.toggleFullscreen, 'Alt+Enter');
    assert.equal(map('KeyC', 2).role, core.KeyRole.interrupt, 'Ctrl+C');
    assert.equal(map('ShiftLeft').role, core.KeyRole.ignored);
    // The PC keyboard's own pairs: the two Enter keys, and keypad / with / (one make code, told
    // apart by a prefix this keyboard does not send).
    const shared = new Set(['NumpadEnter', 'NumpadDivide']);
    const seen = new Map();
    for (const [code] of [...typing, ...extended]) {
        if (shared.has(code)) continue;
        const { make } = map(code);
        assert.ok(!seen.has(make), `${code} and ${seen.get(make)} share make code ${make}`);
        seen.set(make, code);
    }
});
