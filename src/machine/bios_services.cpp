// The BIOS services the program uses: the timer tick handler on interrupt 08h (the day's tick
// count in the BIOS data area and the user hook 1Ch), the keyboard services of interrupt 16h and
// the video mode set of interrupt 10h.
#include "machine/machine.hpp"

#include "pc/pc_ports.hpp"

namespace machine {

namespace {
constexpr std::uint32_t kBiosVideoMode = 0x449;  // 0040:0049
constexpr std::uint32_t kBiosTickCount = 0x46C;  // 0040:006C, dword
constexpr std::uint32_t kBiosMidnightFlag = 0x470;
constexpr std::uint32_t kTicksPerDay = 0x1800B0;
}  // namespace

// --- Interrupt 08h ------------------------------------------------------------------------------

void Machine::biosTimerTick() {
    // The BIOS timer interrupt: interrupts on, count the day's ticks at 0040:006C (with the
    // midnight roll-over), call the user hook 1Ch, interrupts off, acknowledge the controller.
    setInterruptFlag(true);
    std::uint32_t ticks = 0;
    for (unsigned i = 0; i < 4; ++i) {
        ticks |= static_cast<std::uint32_t>(ram_[kBiosTickCount + i]) << (8 * i);
    }
    if (++ticks >= kTicksPerDay) {
        ticks = 0;
        ++ram_[kBiosMidnightFlag];
    }
    for (unsigned i = 0; i < 4; ++i) {
        ram_[kBiosTickCount + i] = static_cast<std::uint8_t>(ticks >> (8 * i));
    }
    callCode(readVector(0x1C));
    interruptFlag_ = false;
    bus_.out8(pcport::kPicCommand, pcport::kEndOfInterrupt);
}

// --- Interrupt 16h ------------------------------------------------------------------------------

std::uint16_t Machine::biosReadKey() {
    trace_.service(clock_.nowNs, 0x16, 0x0000);
    for (;;) {
        if (const auto key = keyboard_.takeKey()) {
            // Function 00h passes over the keys only an extended keyboard has (F11, F12).
            if ((*key >> 8) == 0x85 || (*key >> 8) == 0x86) {
                continue;
            }
            return *key;
        }
        if (keyboard_.hasScheduledEvents()) {
            advanceTo(keyboard_.nextEventNs());
            continue;
        }
        const std::optional<std::uint8_t> byte = config_.hostKey ? config_.hostKey() : std::nullopt;
        if (!byte) {
            return kEscapeKey.biosWord();  // end of input: as if Escape was pressed
        }
        return keyFromCharacter(*byte).biosWord();
    }
}

bool Machine::biosKeyWaiting() {
    pollPending_ = false;
    trace_.service(clock_.nowNs, 0x16, 0x0100);
    // Like function 00h, function 01h passes over the keys only an extended keyboard has (F11,
    // F12): it takes them out of the buffer and looks at the next one.
    for (;;) {
        const auto key = keyboard_.peekKey();
        if (!key || ((*key >> 8) != 0x85 && (*key >> 8) != 0x86)) {
            return key.has_value();
        }
        keyboard_.takeKey();
    }
}

// --- Interrupt 10h ------------------------------------------------------------------------------

void Machine::addVideoModeListener(std::function<void(std::uint8_t)> listener) {
    videoModeListeners_.push_back(std::move(listener));
}

void Machine::notifyVideoMode(std::uint8_t mode) {
    for (const auto& listener : videoModeListeners_) {
        listener(mode);
    }
}

void Machine::biosSetVideoMode(std::uint8_t mode) {
    trace_.service(clock_.nowNs, 0x10, mode);
    vga_->setMode(mode);
    ram_[kBiosVideoMode] = mode;
    notifyVideoMode(mode);
}

}  // namespace machine
