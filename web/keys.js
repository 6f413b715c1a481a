// The page's key codes (KeyboardEvent.code, which names the physical key) as USB HID usages
// (keyboard page), the numbers the shared PC key table in the wasm module is keyed by.
const letters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const usages = {};
for (let i = 0; i < 26; i++) usages[`Key${letters[i]}`] = 0x04 + i;
for (let i = 1; i <= 9; i++) usages[`Digit${i}`] = 0x1D + i;
usages.Digit0 = 0x27;
for (let i = 1; i <= 12; i++) usages[`F${i}`] = 0x39 + i;
Object.assign(usages, {
    Enter: 0x28, Escape: 0x29, Backspace: 0x2A, Tab: 0x2B, Space: 0x2C, Minus: 0x2D, Equal: 0x2E,
    BracketLeft: 0x2F, BracketRight: 0x30, Backslash: 0x31, Semicolon: 0x33, Quote: 0x34,
    Backquote: 0x35, Comma: 0x36, Period: 0x37, Slash: 0x38, CapsLock: 0x39,
    Insert: 0x49, Home: 0x4A, PageUp: 0x4B, Delete: 0x4C, End: 0x4D, PageDown: 0x4E,
    ArrowRight: 0x4F, ArrowLeft: 0x50, ArrowDown: 0x51, ArrowUp: 0x52,
    NumpadDivide: 0x54, NumpadMultiply: 0x55, NumpadSubtract: 0x56, NumpadAdd: 0x57,
    NumpadEnter: 0x58,
});

export function keyUsage(code) {
    return usages[code] ?? 0;
}

// Modifier bits as the wasm side takes them: Shift 1, Ctrl 2, Alt 4, Caps Lock 8.
export function keyModifiers(event) {
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
        (event.getModifierState?.('CapsLock') ? 8 : 0);
}

// The letter the layout gives the key, for letter keys: 'a'..'z' as a code, or 0.
export function layoutLetter(event) {
    const key = event.key.length === 1 ? event.key.toLowerCase() : '';
    return key >= 'a' && key <= 'z' ? key.charCodeAt(0) : 0;
}
