/*
 * Turns characters and key names into scan codes, and feeds keystrokes to both the keyboard port
 * and the BIOS ring buffer. The two lookup functions search constant tables and touch no keyboard
 * state. Presses and releases either act at once or wait in a time-ordered event list until
 * runEvent replays them through the same press and release. The port shows just the latest code,
 * while the buffer queues presses until takeKey removes them, so the two are read independently.
 */
#include "machine/keyboard.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "pc/pc_ports.hpp"

namespace machine {

namespace {

struct CharacterKey {
    char plain;
    char shifted;
    std::uint8_t scan;
};

// The keys of a US keyboard that type characters: scan code set 1 make codes.
constexpr CharacterKey kCharacterKeys[] = {
    {'1', '!', 0x02}, {'2', '@', 0x03},  {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},
    {'6', '^', 0x07}, {'7', '&', 0x08},  {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},
    {'-', '_', 0x0C}, {'=', '+', 0x0D},  {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12},
    {'r', 'R', 0x13}, {'t', 'T', 0x14},  {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18}, {'p', 'P', 0x19},  {'[', '{', 0x1A}, {']', '}', 0x1B}, {'a', 'A', 0x1E},
    {'s', 'S', 0x1F}, {'d', 'D', 0x20},  {'f', 'F', 0x21}, {'g', 'G', 0x22}, {'h', 'H', 0x23},
    {'j', 'J', 0x24}, {'k', 'K', 0x25},  {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28},
    {'`', '~', 0x29}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30},  {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34}, {'/', '?', 0x35},  {' ', ' ', 0x39},
};

struct NamedKey {
    const char* name;
    Key key;
};

// Named keys: make code, BIOS scan code and character. F11 and F12 exist only on extended
// keyboards; the BIOS stores them as 85h/86h, which function 00h of interrupt 16h skips.
constexpr NamedKey kNamedKeys[] = {
    {"escape", {0x01, 0x01, 0x1B}},    {"enter", {0x1C, 0x1C, 0x0D}},
    {"space", {0x39, 0x39, 0x20}},     {"tab", {0x0F, 0x0F, 0x09}},
    {"backspace", {0x0E, 0x0E, 0x08}}, {"f1", {0x3B, 0x3B, 0}},
    {"f2", {0x3C, 0x3C, 0}},           {"f3", {0x3D, 0x3D, 0}},
    {"f4", {0x3E, 0x3E, 0}},           {"f5", {0x3F, 0x3F, 0}},
    {"f6", {0x40, 0x40, 0}},           {"f7", {0x41, 0x41, 0}},
    {"f8", {0x42, 0x42, 0}},           {"f9", {0x43, 0x43, 0}},
    {"f10", {0x44, 0x44, 0}},          {"f11", {0x57, 0x85, 0}},
    {"f12", {0x58, 0x86, 0}},          {"up", {0x48, 0x48, 0}},
    {"down", {0x50, 0x50, 0}},         {"left", {0x4B, 0x4B, 0}},
    {"right", {0x4D, 0x4D, 0}},
};

}  // namespace

// Both characters of a table entry give the same scan code: 'y' and 'Y' both yield 15h and differ
// only in the character stored. Control characters such as 0Dh fall through to the named keys.
Key keyFromCharacter(std::uint8_t character) {
    for (const CharacterKey& key : kCharacterKeys) {
        if (static_cast<std::uint8_t>(key.plain) == character ||
            static_cast<std::uint8_t>(key.shifted) == character) {
            return Key{key.scan, key.scan, character};
        }
    }
    for (const NamedKey& named : kNamedKeys) {
        // Function and arrow keys carry character 0; without the first test, a zero byte would
        // come back as F1.
        if (named.key.character != 0 && named.key.character == character) {
            return named.key;
        }
    }
    return Key{0, 0, character};
}

std::optional<Key> keyFromName(std::string_view name) {
    if (name.size() == 1) {
        const auto c = static_cast<unsigned char>(name[0]);
        // Space is excluded here, so it has to be given by its name.
        if (c > 0x20 && c < 0x7F) {
            return keyFromCharacter(c);
        }
        return std::nullopt;
    }
    std::string lower(name);
    // The lambda takes unsigned char because std::tolower is undefined for negative values. An
    // empty name also gets this far and matches nothing.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const NamedKey& named : kNamedKeys) {
        if (lower == named.name) {
            return named.key;
        }
    }
    return std::nullopt;
}

std::uint8_t Keyboard::read8(std::uint16_t port) {
    if (port == pcport::kKeyboardData) {
        return state_.lastCode;
    }
    // Status: bit 0 output buffer full (a code is there to read), bit 2 system flag.
    return 0x05;
}

void Keyboard::press(const Key& key) {
    state_.lastCode = key.make;
    // Equal head and tail mean empty, so a press that would make them equal is dropped. With head
    // 0 and tail 15, next wraps to 0 and the keystroke is lost, though port 60h still shows its
    // make code.
    const auto next = static_cast<std::uint8_t>((state_.tail + 1) % state_.buffer.size());
    if (next != state_.head) {
        state_.buffer[state_.tail] = key.biosWord();
        state_.tail = next;
    }
}

void Keyboard::release(const Key& key) {
    state_.lastCode = static_cast<std::uint8_t>(key.make | 0x80);
}

std::optional<std::uint16_t> Keyboard::peekKey() const {
    if (state_.head == state_.tail) {
        return std::nullopt;
    }
    return state_.buffer[state_.head];
}

std::optional<std::uint16_t> Keyboard::takeKey() {
    auto key = peekKey();
    if (key) {
        state_.head = static_cast<std::uint8_t>((state_.head + 1) % state_.buffer.size());
    }
    return key;
}

void Keyboard::schedule(Event event) {
    event.order = scheduled_++;
    // The unique order number breaks ties, so a press scheduled before a release at the same time
    // also runs first.
    const auto at =
        std::upper_bound(events_.begin(), events_.end(), event, [](const Event& a, const Event& b) {
            return a.atNs != b.atNs ? a.atNs < b.atNs : a.order < b.order;
        });
    events_.insert(at, event);
}

void Keyboard::schedulePress(std::uint64_t atNs, const Key& key) {
    schedule({atNs, 0, key, true});
}

void Keyboard::scheduleRelease(std::uint64_t atNs, const Key& key) {
    schedule({atNs, 0, key, false});
}

std::uint64_t Keyboard::nextEventNs() const {
    return events_.empty() ? kNever : events_.front().atNs;
}

void Keyboard::runEvent(std::uint64_t nowNs) {
    while (!events_.empty() && events_.front().atNs <= nowNs) {
        // Copied because erase invalidates references into the vector. When Enter's press and
        // release are both due, the port ends at 9Ch while the buffer keeps 1C0Dh.
        const Event event = events_.front();
        events_.erase(events_.begin());
        if (event.press) {
            press(event.key);
        } else {
            release(event.key);
        }
    }
}

}  // namespace machine
