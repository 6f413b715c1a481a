// Register-level access to the Ultrasound's GF1 chip through the ports at fixed offsets from the
// card's base port (pc/gf1_ports.hpp names them): mix control, IRQ status, voice and register
// select, the 16-bit and 8-bit data ports and the card memory data byte. Voice addresses are 20
// bits, split over a register pair as gf1::addressHighWord and gf1::addressLowWord do.
#pragma once

#include <cstdint>

#include "pc/gf1_ports.hpp"

namespace ultrasound {

struct UltrasoundIo {
    std::uint16_t basePort = gf1::kFirstBase;

    void selectVoice(std::uint8_t voice) const;
    void selectRegister(std::uint8_t reg) const;
    void writeDataByte(std::uint8_t value) const;
    // The byte as a 16-bit OUT on the 8-bit data port: the port after it gets 0.
    void writeDataByteAsWord(std::uint8_t value) const;
    void writeDataWord(std::uint16_t value) const;
    std::uint8_t readDataByte() const;
    std::uint16_t readDataWord() const;

    // Register write helpers: select, then write.
    void writeByteRegister(std::uint8_t reg, std::uint8_t value) const;
    void writeWordRegister(std::uint8_t reg, std::uint16_t value) const;
    std::uint8_t readByteRegister(std::uint8_t reg) const;
    std::uint16_t readWordRegister(std::uint8_t reg) const;

    // One card memory byte: DRAM address low <- address bits 0..15, DRAM address high <- bits 16
    // and up, then the data port. `wideHigh` writes the high value as a 16-bit OUT.
    void setCardMemoryAddress(std::uint32_t address, bool wideHigh = false) const;
    void pokeCardMemory(std::uint32_t address, std::uint8_t value, bool wideHigh = false) const;
    std::uint8_t peekCardMemory(std::uint32_t address, bool wideHigh = false) const;

    // A settling pause: six discarded reads of the mix control port.
    void ioDelay() const;
    // The start-up pause: fourteen discarded reads of gf1::kStartupDelayPort.
    void probeDelay() const;

    void writeMixControl(std::uint8_t value) const;
    std::uint8_t readIrqStatus() const;
    // Reads the DMA control, sampling control and IRQ source registers: clears whatever
    // interrupt the card still holds.
    void acknowledgeInterrupts() const;
};

// The card the loader and the player talk to: every card access of the loader and the player
// goes through it. gf1::kFirstBase until the playback set-up stores the real base. In the program
// data record (startup/program_data.hpp).
extern UltrasoundIo& playerCard;

// The GF1 register numbers (pc/gf1_ports.hpp).
namespace reg = gf1::reg;

}  // namespace ultrasound
