#include "machine/gf1.hpp"

#include <algorithm>

#include "machine/gf1_host_audio.hpp"

namespace machine {

namespace {
// Offsets from the base port.
constexpr std::uint16_t kMixControl = 0x000;
constexpr std::uint16_t kIrqStatus = 0x006;
constexpr std::uint16_t kVoiceSelect = 0x102;
constexpr std::uint16_t kRegisterSelect = 0x103;
constexpr std::uint16_t kDataLow = 0x104;
constexpr std::uint16_t kDataHigh = 0x105;
constexpr std::uint16_t kDramData = 0x107;

std::uint8_t highByte(std::uint16_t value) {
    return static_cast<std::uint8_t>(value >> 8);
}
std::uint16_t asHighByte(std::uint8_t value) {
    return static_cast<std::uint16_t>(value << 8);
}

std::uint32_t withHighWord(std::uint32_t address, std::uint16_t value) {
    return (static_cast<std::uint32_t>(value & 0x1FFF) << 16) | (address & 0xFFFF);
}
std::uint32_t withLowWord(std::uint32_t address, std::uint16_t value) {
    return (address & 0x1FFF0000u) | value;
}
}  // namespace

Gf1::Gf1(const Clock& clock, const Gf1Config& config)
    : clock_(clock),
      config_(config),
      ports_{{{config.basePort, 16, "gf1 mix control, irq status, timers, latches"},
              {static_cast<std::uint16_t>(config.basePort + 0x100), 8,
               "gf1 voice/register select, data, dram"}}},
      dramBytes_(static_cast<std::size_t>(config.memoryKb) * 1024),
      dram_(kVoiceAddressSpace, 0),
      hostAudio_(std::make_unique<Gf1HostAudio>(config.outputRate)) {
    if (config.outputRate == Gf1OutputRate::fixed) {
        outputClock_.unitsPerSecond = 44'100;
        outputClock_.unitsPerFrame = 1;
    } else {
        outputClock_.unitsPerFrame = activeVoices();
    }
}

Gf1::~Gf1() = default;

unsigned Gf1::activeVoices() const {
    return std::clamp((state_.activeVoicesReg & 0x1Fu) + 1u, 14u, 32u);
}

bool Gf1::takesWords(std::uint16_t port) const {
    return port == config_.basePort + kDataLow;
}

std::uint32_t Gf1::peekPokeAddress() const {
    const std::uint32_t address =
        (static_cast<std::uint32_t>(state_.dramAddressHigh) << 16) | state_.dramAddressLow;
    return address & (config_.addressBits >= 24 ? 0xFFFFFFu : 0xFFFFFu);
}

std::uint8_t Gf1::peekDram(std::uint32_t address) const {
    return address < dramBytes_ ? dram_[address] : 0;
}

void Gf1::pokeDram(std::uint32_t address, std::uint8_t value) {
    if (address < dramBytes_) {
        dram_[address] = value;
    }
}

std::uint8_t Gf1::read8(std::uint16_t port) {
    catchUp();
    const std::uint16_t offset = static_cast<std::uint16_t>(port - config_.basePort);
    switch (offset) {
        case kIrqStatus: {
            std::uint8_t status = 0;
            for (const Gf1Voice& voice : state_.voices) {
                status |= voice.waveIrqPending ? 0x20 : 0;
                status |= voice.rampIrqPending ? 0x40 : 0;
            }
            status |= state_.dmaTcPending ? 0x80 : 0;
            return status;
        }
        case kVoiceSelect:
            return state_.selectedVoice;
        case kRegisterSelect:
            return state_.selectedRegister;
        case kDataLow:
            return static_cast<std::uint8_t>(readRegister(state_.selectedRegister));
        case kDataHigh:
            return highByte(readRegister(state_.selectedRegister));
        case kDramData:
            return peekDram(peekPokeAddress());
        default:
            return 0xFF;  // write-only or undecoded inside the card's range
    }
}

std::uint16_t Gf1::read16(std::uint16_t port) {
    catchUp();
    (void)port;  // only the data port takes words
    return readRegister(state_.selectedRegister);
}

void Gf1::write8(std::uint16_t port, std::uint8_t value) {
    catchUp();
    const std::uint16_t offset = static_cast<std::uint16_t>(port - config_.basePort);
    switch (offset) {
        case kMixControl:
            state_.mixControl = value;
            break;
        case kVoiceSelect:
            state_.selectedVoice = value & 31;
            break;
        case kRegisterSelect:
            state_.selectedRegister = value;
            state_.dataLow = 0;
            break;
        case kDataLow:
            state_.dataLow = value;
            break;
        case kDataHigh:
            writeRegister(state_.selectedRegister,
                          static_cast<std::uint16_t>(state_.dataLow | (value << 8)));
            break;
        case kDramData:
            pokeDram(peekPokeAddress(), value);
            break;
        default:
            break;  // IRQ/DMA latches, AdLib timers: not modelled
    }
}

void Gf1::write16(std::uint16_t port, std::uint16_t value) {
    catchUp();
    (void)port;
    writeRegister(state_.selectedRegister, value);
}

void Gf1::resetChip() {
    // What holding the chip in reset leaves (as measured on real cards): voices stopped at volume
    // 0 with their ramps stopped and centred; 14 active voices; timers, DMA and sampling off and
    // every pending interrupt cleared. Addresses and frequencies keep their values.
    for (Gf1Voice& voice : state_.voices) {
        voice.control = 0x01;
        voice.rampControl = 0x01;
        voice.volume = 0;
        voice.pan = 7;
        voice.waveIrqPending = false;
        voice.rampIrqPending = false;
    }
    state_.activeVoicesReg = 0xCD;
    state_.dmaControl = 0;
    state_.dmaTcPending = false;
    state_.timerControl = 0;
    state_.samplingControl = 0;
    state_.samplingIrqPending = false;
}

void Gf1::writeRegister(std::uint8_t reg, std::uint16_t value) {
    if (reg < 0x0E) {
        writeVoiceRegister(state_.voices[state_.selectedVoice], reg, value);
        return;
    }
    const unsigned voicesBefore = activeVoices();
    const std::uint8_t byte = highByte(value);
    switch (reg) {
        case 0x0E:
            state_.activeVoicesReg = byte;
            break;
        case 0x41:
            state_.dmaControl = byte;
            break;
        case 0x43:
            state_.dramAddressLow = value;
            break;
        case 0x44:
            state_.dramAddressHigh = byte;
            break;
        case 0x45:
            state_.timerControl = byte;
            break;
        case 0x46:
            state_.timer1Count = byte;
            break;
        case 0x47:
            state_.timer2Count = byte;
            break;
        case 0x48:
            state_.samplingRate = byte;
            break;
        case 0x49:
            state_.samplingControl = byte;
            break;
        case 0x4B:
            state_.joystickTrim = byte;
            break;
        case 0x4C:
            // Bit 0 clear holds the chip in reset and clears the DAC and IRQ enables with it;
            // leaving reset clears them too, so a driver writes 0, then 1, then 7.
            if ((byte & 1) == 0) {
                resetChip();
                state_.reset = 0;
            } else if ((state_.reset & 1) == 0) {
                state_.reset = 1;
            } else {
                state_.reset = byte & 7;
            }
            break;
        default:
            break;  // 42h DMA address and undefined registers
    }
    if (activeVoices() != voicesBefore) {
        outputClockChanged();  // 0Eh, or a reset's return to 14 voices
    }
}

void Gf1::writeVoiceRegister(Gf1Voice& voice, std::uint8_t reg, std::uint16_t value) {
    const std::uint8_t byte = highByte(value);
    switch (reg) {
        case 0x00:
            // A stop request stops the voice on its next frame; the chip reports it stopped.
            voice.control = byte & 0x7F;
            if ((byte & 0xA0) == 0xA0) {
                voice.waveIrqPending = true;  // a manual IRQ request
            }
            break;
        case 0x01:
            voice.frequency = value;
            break;
        case 0x02:
            voice.loopStart = withHighWord(voice.loopStart, value);
            break;
        case 0x03:
            voice.loopStart = withLowWord(voice.loopStart, value);
            break;
        case 0x04:
            voice.end = withHighWord(voice.end, value);
            break;
        case 0x05:
            voice.end = withLowWord(voice.end, value);
            break;
        case 0x06:
            voice.rampRate = byte;
            break;
        case 0x07:
            voice.rampStart = byte;
            break;
        case 0x08:
            voice.rampEnd = byte;
            break;
        case 0x09:
            voice.volume = value;
            break;
        case 0x0A:
            voice.position = withHighWord(voice.position, value);
            voice.stepRemainder = 0;
            break;
        case 0x0B:
            voice.position = withLowWord(voice.position, value);
            voice.stepRemainder = 0;
            break;
        case 0x0C:
            voice.pan = byte & 0x0F;
            break;
        case 0x0D:
            voice.rampControl = byte & 0x7F;
            voice.rampFrames = 0;
            if ((byte & 0xA0) == 0xA0) {
                voice.rampIrqPending = true;
            }
            break;
        default:
            break;
    }
}

std::uint16_t Gf1::readRegister(std::uint8_t reg) {
    // Voice registers read back at 80h-8Dh; a read of the write number answers the same.
    const std::uint8_t voiceReg = reg < 0x0E ? static_cast<std::uint8_t>(reg | 0x80) : reg;
    const Gf1Voice& voice = state_.voices[state_.selectedVoice];
    switch (voiceReg) {
        case 0x80:
            return asHighByte(
                static_cast<std::uint8_t>(voice.control | (voice.waveIrqPending ? 0x80 : 0)));
        case 0x81:
            return voice.frequency;
        case 0x82:
            return static_cast<std::uint16_t>(voice.loopStart >> 16);
        case 0x83:
            return static_cast<std::uint16_t>(voice.loopStart);
        case 0x84:
            return static_cast<std::uint16_t>(voice.end >> 16);
        case 0x85:
            return static_cast<std::uint16_t>(voice.end);
        case 0x86:
            return asHighByte(voice.rampRate);
        case 0x87:
            return asHighByte(voice.rampStart);
        case 0x88:
            return asHighByte(voice.rampEnd);
        case 0x89:
            return voice.volume;
        case 0x8A:
            return static_cast<std::uint16_t>(voice.position >> 16);
        case 0x8B:
            return static_cast<std::uint16_t>(voice.position);
        case 0x8C:
            return asHighByte(voice.pan);
        case 0x8D:
            return asHighByte(
                static_cast<std::uint8_t>(voice.rampControl | (voice.rampIrqPending ? 0x80 : 0)));
        case 0x8E:
            return asHighByte(static_cast<std::uint8_t>(0xC0 | (activeVoices() - 1)));
        case 0x8F: {
            // The first voice with an interrupt pending; bits 7 (wave) and 6 (ramp) are active
            // low. Reading clears that voice's flags. 0xE0 means nothing pending.
            for (unsigned i = 0; i < state_.voices.size(); ++i) {
                Gf1Voice& pending = state_.voices[i];
                if (pending.waveIrqPending || pending.rampIrqPending) {
                    const auto source =
                        static_cast<std::uint8_t>(0x20 | i | (pending.waveIrqPending ? 0 : 0x80) |
                                                  (pending.rampIrqPending ? 0 : 0x40));
                    pending.waveIrqPending = false;
                    pending.rampIrqPending = false;
                    return asHighByte(source);
                }
            }
            return asHighByte(0xE0);
        }
        case 0x41: {
            const auto control = static_cast<std::uint8_t>((state_.dmaControl & ~0x40) |
                                                           (state_.dmaTcPending ? 0x40 : 0));
            state_.dmaTcPending = false;
            return asHighByte(control);
        }
        case 0x45:
            return asHighByte(state_.timerControl);
        case 0x49: {
            const auto control = static_cast<std::uint8_t>((state_.samplingControl & ~0x40) |
                                                           (state_.samplingIrqPending ? 0x40 : 0));
            state_.samplingIrqPending = false;
            return asHighByte(control);
        }
        case 0x4C:
            return asHighByte(state_.reset);
        default:
            return 0xFFFF;
    }
}

}  // namespace machine
