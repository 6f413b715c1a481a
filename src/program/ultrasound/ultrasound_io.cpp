/*
 * Reaches the card through ports at fixed offsets from basePort. A register access selects the
 * register and then moves its data; a memory access loads the address through two registers and
 * then moves one byte through the memory data port. The selected voice and register are held by
 * the card, not by this object, so a select and its data transfer must stay together.
 */
#include "program/ultrasound/ultrasound_io.hpp"

#include "pc/pc.hpp"

namespace ultrasound {

namespace {
using namespace gf1::port;
}  // namespace

void UltrasoundIo::selectVoice(std::uint8_t voice) const {
    pc::out8(static_cast<std::uint16_t>(basePort + kVoiceSelect), voice);
}

void UltrasoundIo::selectRegister(std::uint8_t reg) const {
    pc::out8(static_cast<std::uint16_t>(basePort + kRegisterSelect), reg);
}

void UltrasoundIo::writeDataByte(std::uint8_t value) const {
    pc::out8(static_cast<std::uint16_t>(basePort + kDataHigh), value);
}

// The value widens to 16 bits, so it goes to the high data port and a zero goes to the port after
// it.
void UltrasoundIo::writeDataByteAsWord(std::uint8_t value) const {
    pc::out16(static_cast<std::uint16_t>(basePort + kDataHigh), value);
}

void UltrasoundIo::writeDataWord(std::uint16_t value) const {
    pc::out16(static_cast<std::uint16_t>(basePort + kDataLow), value);
}

std::uint8_t UltrasoundIo::readDataByte() const {
    return pc::in8(static_cast<std::uint16_t>(basePort + kDataHigh));
}

std::uint16_t UltrasoundIo::readDataWord() const {
    return pc::in16(static_cast<std::uint16_t>(basePort + kDataLow));
}

void UltrasoundIo::writeByteRegister(std::uint8_t reg, std::uint8_t value) const {
    selectRegister(reg);
    writeDataByte(value);
}

void UltrasoundIo::writeWordRegister(std::uint8_t reg, std::uint16_t value) const {
    selectRegister(reg);
    writeDataWord(value);
}

std::uint8_t UltrasoundIo::readByteRegister(std::uint8_t reg) const {
    selectRegister(reg);
    return readDataByte();
}

std::uint16_t UltrasoundIo::readWordRegister(std::uint8_t reg) const {
    selectRegister(reg);
    return readDataWord();
}

// Splits the address into its low 16 bits and the byte above them: 40100h gives 0100h and 04h.
void UltrasoundIo::setCardMemoryAddress(std::uint32_t address, bool wideHigh) const {
    writeWordRegister(reg::kDramAddressLow, static_cast<std::uint16_t>(address));
    selectRegister(reg::kDramAddressHigh);
    if (wideHigh) {
        writeDataByteAsWord(static_cast<std::uint8_t>(address >> 16));
    } else {
        writeDataByte(static_cast<std::uint8_t>(address >> 16));
    }
}

// The full address is set again for each byte, so calls may come in any order.
void UltrasoundIo::pokeCardMemory(std::uint32_t address, std::uint8_t value, bool wideHigh) const {
    setCardMemoryAddress(address, wideHigh);
    pc::out8(static_cast<std::uint16_t>(basePort + kDramData), value);
}

std::uint8_t UltrasoundIo::peekCardMemory(std::uint32_t address, bool wideHigh) const {
    setCardMemoryAddress(address, wideHigh);
    return pc::in8(static_cast<std::uint16_t>(basePort + kDramData));
}

// The values read are dropped; the time the six port reads take is the delay.
void UltrasoundIo::ioDelay() const {
    for (int i = 0; i < 6; ++i) {
        pc::in8(static_cast<std::uint16_t>(basePort + kMixControl));
    }
}

// Reads a fixed port, so the delay does not depend on basePort being right while the search is
// still running.
void UltrasoundIo::probeDelay() const {
    for (int i = 0; i < 14; ++i) {
        pc::in8(gf1::kStartupDelayPort);
    }
}

void UltrasoundIo::writeMixControl(std::uint8_t value) const {
    pc::out8(static_cast<std::uint16_t>(basePort + kMixControl), value);
}

std::uint8_t UltrasoundIo::readIrqStatus() const {
    return pc::in8(static_cast<std::uint16_t>(basePort + kIrqStatus));
}

// The reads themselves clear the pending interrupts, so their results are not needed.
void UltrasoundIo::acknowledgeInterrupts() const {
    readByteRegister(reg::kDmaControl);
    readByteRegister(reg::kSamplingControl);
    readByteRegister(reg::kIrqSource);
}

}  // namespace ultrasound
