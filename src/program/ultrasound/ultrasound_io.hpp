// Register-level access to the Ultrasound's GF1 chip through the ports at fixed offsets from the
// card's base port:
//   base+0x000 mix control (1 = output on, 3 = output off)   base+0x006 IRQ status (read)
//   base+0x102 voice select   base+0x103 register select
//   base+0x104 16-bit data    base+0x105 8-bit data          base+0x107 card memory data byte
// Voice addresses are 20 bits: the high register word holds bits 19..7 in its bits 12..0, the low
// word bits 6..0 in its bits 15..9.
#pragma once

#include <cstdint>

namespace ultrasound {

struct UltrasoundIo {
    std::uint16_t basePort = 0x200;

    void selectVoice(std::uint8_t voice) const;
    void selectRegister(std::uint8_t reg) const;
    void writeDataByte(std::uint8_t value) const;
    // The byte as a 16-bit OUT on the 8-bit data port: the port after it (base+0x106) gets 0.
    void writeDataByteAsWord(std::uint8_t value) const;
    void writeDataWord(std::uint16_t value) const;
    std::uint8_t readDataByte() const;
    std::uint16_t readDataWord() const;

    // Register write helpers: select, then write.
    void writeByteRegister(std::uint8_t reg, std::uint8_t value) const;
    void writeWordRegister(std::uint8_t reg, std::uint16_t value) const;
    std::uint8_t readByteRegister(std::uint8_t reg) const;
    std::uint16_t readWordRegister(std::uint8_t reg) const;

    // One card memory byte: register 0x43 <- address bits 0..15, register 0x44 <- bits 16 and
    // up, then the data port. `wideHigh` writes the 0x44 value as a 16-bit OUT.
    void setCardMemoryAddress(std::uint32_t address, bool wideHigh = false) const;
    void pokeCardMemory(std::uint32_t address, std::uint8_t value, bool wideHigh = false) const;
    std::uint8_t peekCardMemory(std::uint32_t address, bool wideHigh = false) const;

    // A settling pause: six discarded reads of base+0x000.
    void ioDelay() const;
    // The start-up pause: fourteen discarded reads of port 0x300.
    void probeDelay() const;

    void writeMixControl(std::uint8_t value) const;
    std::uint8_t readIrqStatus() const;
};

// GF1 register numbers used by the program.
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
inline constexpr std::uint8_t kReadPositionHigh = 0x8A;
inline constexpr std::uint8_t kReadPositionLow = 0x8B;
inline constexpr std::uint8_t kIrqSource = 0x8F;
inline constexpr std::uint8_t kDmaControl = 0x41;
inline constexpr std::uint8_t kDramAddressLow = 0x43;
inline constexpr std::uint8_t kDramAddressHigh = 0x44;
inline constexpr std::uint8_t kTimerControl = 0x45;
inline constexpr std::uint8_t kSamplingControl = 0x49;
inline constexpr std::uint8_t kReset = 0x4C;
}  // namespace reg

}  // namespace ultrasound
