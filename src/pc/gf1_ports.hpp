// The Ultrasound's GF1 as a programmer sees it: port offsets, register numbers, bit names and
// rates. The one place these numbers are written, shared by the program (which drives the card)
// and the emulated card (which answers it). Freestanding: constants and constexpr helpers only.
//
// Sources, by key: SDK = the vendor's low-level SDK routines (UltraReset, UltraPing,
// UltraSetFrequency, UltraRampVolume); HPC = the UltraSound HelpPC kit; and the open GF1 models
// that quote the SDK's register tables (see ../shared/hardware.md for the full key).
#pragma once

#include <cstdint>

namespace gf1 {

// --- Bases and ports ----------------------------------------------------------------------------

// The base 2X0 is set by jumper: 200h..2F0h in steps of 10h (SDK).
inline constexpr std::uint16_t kFirstBase = 0x200;
inline constexpr std::uint16_t kLastBase = 0x2F0;
inline constexpr std::uint16_t kBaseStep = 0x10;
inline constexpr std::uint16_t kDefaultBase = 0x220;  // as the cards ship

// Offsets from the base. The card decodes 2X0-2XF and 3X0-3X7 (SDK port map).
namespace port {
inline constexpr std::uint16_t kLowRange = 0x000;  // 2X0..2XF
inline constexpr std::uint16_t kLowRangeCount = 16;
inline constexpr std::uint16_t kHighRange = 0x100;  // 3X0..3X7
inline constexpr std::uint16_t kHighRangeCount = 8;

inline constexpr std::uint16_t kMixControl = 0x000;      // 2X0, write only (SDK)
inline constexpr std::uint16_t kIrqStatus = 0x006;       // 2X6, read: one bit per source (SDK)
inline constexpr std::uint16_t kVoiceSelect = 0x102;     // 3X2: voice & 31 (SDK)
inline constexpr std::uint16_t kRegisterSelect = 0x103;  // 3X3 (SDK)
// 3X4: the data low byte, or the whole 16-bit register with a 16-bit IN/OUT (SDK).
inline constexpr std::uint16_t kDataLow = 0x104;
// 3X5: the data high byte; 8-bit registers live here (SDK).
inline constexpr std::uint16_t kDataHigh = 0x105;
inline constexpr std::uint16_t kDramData = 0x107;  // 3X7: DRAM byte at the 43h/44h address (SDK)
}  // namespace port

// The port the SDK's start-up pause reads (any slow ISA read would do; the card does not decode
// it at most bases).
inline constexpr std::uint16_t kStartupDelayPort = 0x300;

// Mix control (2X0) bits (SDK, as quoted by the open models).
namespace mix {
inline constexpr std::uint8_t kLineInOff = 0x01;
inline constexpr std::uint8_t kLineOutOff = 0x02;  // active low: clear means output on
inline constexpr std::uint8_t kLatchesOn = 0x08;
inline constexpr std::uint8_t kPowerOn = 0x0B;  // the image at power-on and after a reset
}  // namespace mix

// IRQ status (2X6) bits (SDK).
namespace irq_status {
inline constexpr std::uint8_t kWave = 0x20;  // a voice's wavetable interrupt
inline constexpr std::uint8_t kRamp = 0x40;  // a voice's volume ramp interrupt
inline constexpr std::uint8_t kDmaTerminalCount = 0x80;
}  // namespace irq_status

// --- Registers ----------------------------------------------------------------------------------

// Register numbers as written to 3X3 (SDK register tables). Voice registers are written as
// 00h-0Eh and read as 80h-8Fh (readOf).
namespace reg {
inline constexpr std::uint8_t kVoiceControl = 0x00;
inline constexpr std::uint8_t kFrequencyControl = 0x01;
inline constexpr std::uint8_t kLoopStartHigh = 0x02;
inline constexpr std::uint8_t kLoopStartLow = 0x03;
inline constexpr std::uint8_t kEndHigh = 0x04;
inline constexpr std::uint8_t kEndLow = 0x05;
inline constexpr std::uint8_t kRampRate = 0x06;
inline constexpr std::uint8_t kRampStart = 0x07;
inline constexpr std::uint8_t kRampEnd = 0x08;
inline constexpr std::uint8_t kCurrentVolume = 0x09;
inline constexpr std::uint8_t kPositionHigh = 0x0A;
inline constexpr std::uint8_t kPositionLow = 0x0B;
inline constexpr std::uint8_t kPan = 0x0C;
inline constexpr std::uint8_t kRampControl = 0x0D;
inline constexpr std::uint8_t kActiveVoices = 0x0E;
inline constexpr std::uint8_t kVoiceRegisterCount = 0x0E;  // 00h..0Dh are per voice

inline constexpr std::uint8_t kReadFlag = 0x80;
constexpr std::uint8_t readOf(std::uint8_t reg) {
    return static_cast<std::uint8_t>(reg | kReadFlag);
}
inline constexpr std::uint8_t kReadPositionHigh = readOf(kPositionHigh);  // 8Ah
inline constexpr std::uint8_t kReadPositionLow = readOf(kPositionLow);    // 8Bh
inline constexpr std::uint8_t kIrqSource = 0x8F;                          // read only

inline constexpr std::uint8_t kDmaControl = 0x41;
inline constexpr std::uint8_t kDmaAddress = 0x42;
inline constexpr std::uint8_t kDramAddressLow = 0x43;   // peek/poke address bits 15..0
inline constexpr std::uint8_t kDramAddressHigh = 0x44;  // bits 19..16 (bits 23..16 decoded on 24)
inline constexpr std::uint8_t kTimerControl = 0x45;
inline constexpr std::uint8_t kTimer1Count = 0x46;
inline constexpr std::uint8_t kTimer2Count = 0x47;
inline constexpr std::uint8_t kSamplingRate = 0x48;
inline constexpr std::uint8_t kSamplingControl = 0x49;
inline constexpr std::uint8_t kJoystickTrim = 0x4B;
inline constexpr std::uint8_t kReset = 0x4C;

// The register's name as traces and tests spell it (voice registers by their write number; a read
// number answers with the same name), or nullptr for a number the chip does not define.
constexpr const char* nameOf(std::uint8_t reg) {
    switch (reg < kReadFlag + kVoiceRegisterCount && reg >= kReadFlag
                ? static_cast<std::uint8_t>(reg - kReadFlag)
                : reg) {
        case kVoiceControl:
            return "voice-control";
        case kFrequencyControl:
            return "frequency-control";
        case kLoopStartHigh:
            return "loop-start-high";
        case kLoopStartLow:
            return "loop-start-low";
        case kEndHigh:
            return "end-high";
        case kEndLow:
            return "end-low";
        case kRampRate:
            return "ramp-rate";
        case kRampStart:
            return "ramp-start";
        case kRampEnd:
            return "ramp-end";
        case kCurrentVolume:
            return "current-volume";
        case kPositionHigh:
            return "position-high";
        case kPositionLow:
            return "position-low";
        case kPan:
            return "pan";
        case kRampControl:
            return "ramp-control";
        case kActiveVoices:
            return "active-voices";
        case readOf(kActiveVoices):
            return "active-voices";
        case kIrqSource:
            return "irq-source";
        case kDmaControl:
            return "dma-control";
        case kDmaAddress:
            return "dma-address";
        case kDramAddressLow:
            return "dram-address-low";
        case kDramAddressHigh:
            return "dram-address-high";
        case kTimerControl:
            return "timer-control";
        case kTimer1Count:
            return "timer1-count";
        case kTimer2Count:
            return "timer2-count";
        case kSamplingRate:
            return "sampling-rate";
        case kSamplingControl:
            return "sampling-control";
        case kJoystickTrim:
            return "joystick-trim";
        case kReset:
            return "reset";
        default:
            return nullptr;
    }
}
// Whether a register number addresses the selected voice (00h-0Dh written, 80h-8Dh read).
constexpr bool isVoiceRegister(std::uint8_t reg) {
    return (reg & static_cast<std::uint8_t>(~kReadFlag)) < kVoiceRegisterCount;
}
}  // namespace reg

// Voice control (00h) and ramp control (0Dh) bits; the chip rewrites stopped, direction and IRQ
// pending as it services a voice (SDK).
namespace voice_bit {
inline constexpr std::uint8_t kStopped = 0x01;
inline constexpr std::uint8_t kStop = 0x02;
inline constexpr std::uint8_t kStopNow = kStopped | kStop;  // what a driver writes to stop
inline constexpr std::uint8_t kData16 = 0x04;               // 00h only: 16-bit samples
inline constexpr std::uint8_t kRollover = 0x04;             // 0Dh only
inline constexpr std::uint8_t kLoop = 0x08;
inline constexpr std::uint8_t kBidirectional = 0x10;
inline constexpr std::uint8_t kIrqEnable = 0x20;
inline constexpr std::uint8_t kDecreasing = 0x40;  // direction: 1 = down
inline constexpr std::uint8_t kIrqPending = 0x80;
inline constexpr std::uint8_t kWritable = 0x7F;  // pending is the chip's, not the writer's
// Pending and enable written together: a manual IRQ request.
inline constexpr std::uint8_t kIrqRequest = kIrqPending | kIrqEnable;
}  // namespace voice_bit

// Reset (4Ch) bits (SDK UltraReset).
namespace reset_bit {
inline constexpr std::uint8_t kRun = 0x01;  // 0 holds the chip in reset
inline constexpr std::uint8_t kDacEnable = 0x02;
inline constexpr std::uint8_t kIrqEnable = 0x04;  // voice interrupts
inline constexpr std::uint8_t kRunWithOutput = kRun | kDacEnable | kIrqEnable;
}  // namespace reset_bit

// DMA control (41h) and sampling control (49h): bit 6 reads as "interrupt pending" (SDK).
inline constexpr std::uint8_t kPendingOnRead = 0x40;

// IRQ source (8Fh): bits 4..0 the voice, bit 5 reads 1, bits 7 (wave) and 6 (ramp) active low.
namespace irq_source {
inline constexpr std::uint8_t kVoiceMask = 0x1F;
inline constexpr std::uint8_t kAlwaysSet = 0x20;
inline constexpr std::uint8_t kNoRamp = 0x40;
inline constexpr std::uint8_t kNoWave = 0x80;
inline constexpr std::uint8_t kNothingPending = kNoWave | kNoRamp | kAlwaysSet;  // E0h
}  // namespace irq_source

// Active voices (0Eh): bits 7..6 set, bits 4..0 the count minus one; the chip runs 14 to 32.
inline constexpr unsigned kVoiceCount = 32;
inline constexpr unsigned kMinActiveVoices = 14;
inline constexpr std::uint8_t kActiveVoicesMask = 0x1F;
constexpr std::uint8_t activeVoicesValue(unsigned voices) {
    return static_cast<std::uint8_t>(0xC0 | (voices - 1));
}

// Ramp rate (06h): bits 5..0 the increment, bits 7..6 the rate class.
inline constexpr std::uint8_t kRampIncrementMask = 0x3F;

// Pan (0Ch): 0 full left .. 15 full right, 7 the centre the chip resets to.
inline constexpr std::uint8_t kPanMask = 0x0F;

// --- Addresses ----------------------------------------------------------------------------------

// DRAM addresses are 20 bits (1 MB in four 256 KB banks); the peek/poke address may decode 24.
inline constexpr std::uint32_t kAddressMask = 0xFFFFF;
inline constexpr std::uint32_t kWideAddressMask = 0xFFFFFF;
inline constexpr std::uint32_t kBankBytes = 0x40000;

// A voice address register pair holds a 20.9 fixed-point address: the high word's bits 12..0 are
// address bits 19..7, the low word's bits 15..9 address bits 6..0 and bits 8..0 the fraction.
inline constexpr std::uint16_t kAddressHighMask = 0x1FFF;
inline constexpr unsigned kFractionBits = 9;
constexpr std::uint16_t addressHighWord(std::uint32_t address) {
    return static_cast<std::uint16_t>(address >> 7);
}
constexpr std::uint16_t addressLowWord(std::uint32_t address) {
    return static_cast<std::uint16_t>((address & 0x7F) << kFractionBits);
}
// The whole-sample address in a register pair as read back.
constexpr std::uint32_t addressOf(std::uint16_t high, std::uint16_t low) {
    return static_cast<std::uint32_t>(high & kAddressHighMask) << 7 |
           ((low >> kFractionBits) & 0x7F);
}

// --- Clock and rates ----------------------------------------------------------------------------

// The GF1's crystal, 19.7568 MHz; each voice takes a slot of 32 clocks (1.619695497 us), and one
// output frame is one pass over the active voices (HPC).
inline constexpr std::uint32_t kCrystalHz = 19'756'800;
inline constexpr std::uint32_t kClocksPerVoiceSlot = 32;
inline constexpr std::uint32_t kVoiceSlotsPerSecond = kCrystalHz / kClocksPerVoiceSlot;  // 617,400
static_assert(kVoiceSlotsPerSecond == 617'400);

// The output rate with `voices` active: 617,400 / n frames a second (30,870 Hz for 20).
constexpr std::uint32_t outputRateHz(unsigned voices) {
    return kVoiceSlotsPerSecond / voices;
}

// Frequency control (01h): the position moves by value / 1024 samples per output frame (SDK
// UltraSetFrequency).
inline constexpr unsigned kFrequencyFractionBits = 10;

}  // namespace gf1
