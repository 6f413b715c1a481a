// The keyboard: the controller's data port 60h (the last scan code sent: make codes, and break
// codes = make | 80h) and the BIOS key buffer the keyboard interrupt fills (15 keystrokes; a
// 16th is dropped). Keys are fed by front ends at the current time or scheduled ahead
// (--key, --hold).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "machine/bus.hpp"
#include "machine/timed_device.hpp"
#include "pc/pc_ports.hpp"

namespace machine {

// A key as the machine sees it: the make code the keyboard sends on port 60h, and the word the
// BIOS stores (scan code and character code).
struct Key {
    std::uint8_t make = 0;
    std::uint8_t biosScan = 0;
    std::uint8_t character = 0;
    std::uint16_t biosWord() const { return static_cast<std::uint16_t>(biosScan << 8 | character); }
};

// Key names of the command line: one printable character as typed ("Y" is a shifted y), or
// escape, enter, space, tab, backspace, f1..f12, up, down, left, right.
std::optional<Key> keyFromName(std::string_view name);
// The key a terminal or pipe byte stands for: its character code, and the scan code of the key
// that types it on a US keyboard (0 when none does).
Key keyFromCharacter(std::uint8_t character);
inline constexpr Key kEscapeKey{0x01, 0x01, 0x1B};

struct KeyboardState {
    std::uint8_t lastCode = 0;               // port 60h
    std::array<std::uint16_t, 16> buffer{};  // BIOS ring buffer of 16 slots, one always free
    std::uint8_t head = 0;
    std::uint8_t tail = 0;
};

class Keyboard final : public IoDevice, public TimedDevice {
  public:
    const char* deviceName() const override { return "keyboard"; }
    std::span<const PortRange> ports() const override { return kPorts; }
    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t, std::uint8_t) override {}

    std::uint64_t nextEventNs() const override;
    void runEvent(std::uint64_t nowNs) override;

    // At the current time: a key goes down (make code, BIOS buffer) or up (break code).
    void press(const Key& key);
    void release(const Key& key);
    // Ahead of time.
    void schedulePress(std::uint64_t atNs, const Key& key);
    void scheduleRelease(std::uint64_t atNs, const Key& key);
    bool hasScheduledEvents() const { return !events_.empty(); }

    // BIOS buffer access (interrupt 16h).
    std::optional<std::uint16_t> peekKey() const;
    std::optional<std::uint16_t> takeKey();

    const KeyboardState& state() const { return state_; }

  private:
    struct Event {
        std::uint64_t atNs;
        std::uint64_t order;  // keeps events of equal time in the order they were scheduled
        Key key;
        bool press;
    };
    void schedule(Event event);

    static constexpr std::array<PortRange, 2> kPorts{
        {{pcport::kKeyboardData, 1, "keyboard data"},
         {pcport::kKeyboardStatus, 1, "keyboard status"}}};
    KeyboardState state_;
    std::vector<Event> events_;  // sorted by time, then order
    std::uint64_t scheduled_ = 0;
};

}  // namespace machine
