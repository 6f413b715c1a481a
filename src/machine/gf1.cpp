/*
 * Models the register interface of a GF1 wavetable sound chip. Port reads and writes arrive at
 * read8, read16, write8 and write16, which call syncOutput() before touching any state. A program
 * first selects a voice and a register, then moves data through the data ports; readRegister and
 * writeRegister act on whatever is selected at that moment. Registers below kVoiceRegisterCount go
 * to the selected voice, the others to chip-wide state. Sample memory is reached a byte at a time
 * through an address held in two registers, and a change in the number of active voices is passed
 * on to the output clock.
 */
#include "machine/gf1.hpp"

#include <algorithm>

#include "machine/gf1_host_audio.hpp"
#include "pc/gf1_ports.hpp"

namespace machine {

namespace {
using namespace gf1::port;
using namespace gf1::reg;
using gf1::reg::readOf;
namespace voice_bit = gf1::voice_bit;

// Byte-wide registers sit in the upper half of the 16-bit data word, so a write of 0x0700 carries
// the value 7.
std::uint8_t highByte(std::uint16_t value) {
    return static_cast<std::uint8_t>(value >> 8);
}
std::uint16_t asHighByte(std::uint8_t value) {
    return static_cast<std::uint16_t>(value << 8);
}

// Replaces only the bits from 16 up, limited by kAddressHighMask, and keeps the low word. The two
// halves of an address can therefore be written in either order.
std::uint32_t withHighWord(std::uint32_t address, std::uint16_t value) {
    return (static_cast<std::uint32_t>(value & gf1::kAddressHighMask) << 16) | (address & 0xFFFF);
}
std::uint32_t withLowWord(std::uint32_t address, std::uint16_t value) {
    return (address & (std::uint32_t{gf1::kAddressHighMask} << 16)) | value;
}
}  // namespace

// The data port is claimed separately with word width, because it is the one port that takes
// 16-bit accesses; the byte ports around it form their own ranges. dram_ is sized by
// kVoiceAddressSpace, while dramBytes_ holds the installed amount, for example 262144 for 256 KB,
// and is the limit peekDram and pokeDram check.
Gf1::Gf1(const Clock& clock, const Gf1Config& config)
    : clock_(clock),
      config_(config),
      ports_{{{static_cast<std::uint16_t>(config.basePort + kLowRange), kLowRangeCount,
               "gf1 mix control, irq status, timers, latches"},
              {static_cast<std::uint16_t>(config.basePort + kHighRange),
               static_cast<std::uint16_t>(kDataLow - kHighRange), "gf1 voice/register select"},
              {static_cast<std::uint16_t>(config.basePort + kDataLow), 1, "gf1 data low or word",
               PortWidth::word},
              {static_cast<std::uint16_t>(config.basePort + kDataHigh),
               static_cast<std::uint16_t>(kHighRange + kHighRangeCount - kDataHigh),
               "gf1 data high, dram"}}},
      dramBytes_(static_cast<std::size_t>(config.memoryKb) * 1024),
      dram_(kVoiceAddressSpace),
      hostAudio_(std::make_unique<Gf1HostAudio>(config.outputRate)) {
    // At the fixed rate one unit is one frame at the host rate. Otherwise a frame costs one unit
    // per active voice, so more voices mean a lower frame rate, and outputClockChanged() must
    // follow any later change of the count.
    if (config.outputRate == Gf1OutputRate::fixed) {
        outputClock_.unitsPerSecond = kHostAudioRateHz;
        outputClock_.unitsPerFrame = 1;
    } else {
        outputClock_.unitsPerFrame = activeVoices();
    }
}

// Defined here because destroying hostAudio_ needs the complete Gf1HostAudio type.
Gf1::~Gf1() = default;

// The register holds the count minus one. A masked value of 5 means 6 voices, which the clamp
// raises to the minimum of 14.
unsigned Gf1::activeVoices() const {
    return std::clamp((state_.activeVoicesReg & gf1::kActiveVoicesMask) + 1u, gf1::kMinActiveVoices,
                      gf1::kVoiceCount);
}

// Joins the high byte and low word: 0x03 and 0x1234 give 0x031234 before masking. The mask depends
// on the configured address width, so on narrower configurations high bits are dropped and the
// address wraps.
std::uint32_t Gf1::peekPokeAddress() const {
    const std::uint32_t address =
        (static_cast<std::uint32_t>(state_.dramAddressHigh) << 16) | state_.dramAddressLow;
    return address & (config_.addressBits >= 24 ? gf1::kWideAddressMask : gf1::kAddressMask);
}

// Addresses beyond the installed memory read as 0, and pokeDram drops writes to them, so a program
// that probes for memory size finds where it ends.
std::uint8_t Gf1::peekDram(std::uint32_t address) const {
    return address < dramBytes_ ? dram_[address] : 0;
}

void Gf1::pokeDram(std::uint32_t address, std::uint8_t value) {
    if (address < dramBytes_) {
        dram_[address] = value;
    }
}

std::uint8_t Gf1::read8(std::uint16_t port) {
    syncOutput();
    const std::uint16_t offset = static_cast<std::uint16_t>(port - config_.basePort);
    switch (offset) {
        case kIrqStatus: {
            std::uint8_t status = 0;
            // The wave and ramp bits are gathered from all voices, selected or not. Reading the
            // status clears nothing; the flags stay until kIrqSource is read or the chip is reset.
            for (const Gf1Voice& voice : state_.voices) {
                status |= voice.waveIrqPending ? gf1::irq_status::kWave : 0;
                status |= voice.rampIrqPending ? gf1::irq_status::kRamp : 0;
            }
            status |= state_.dmaTcPending ? gf1::irq_status::kDmaTerminalCount : 0;
            return status;
        }
        case kVoiceSelect:
            return state_.selectedVoice;
        case kRegisterSelect:
            return state_.selectedRegister;
        // Either byte port performs a complete register read, including any clearing of pending
        // flags in readRegister. Byte-wide registers answer in the high byte and give 0 here.
        case kDataLow:
            return static_cast<std::uint8_t>(readRegister(state_.selectedRegister));
        case kDataHigh:
            return highByte(readRegister(state_.selectedRegister));
        case kDramData:
            // The address does not advance after an access, so a program sets it again for each
            // byte.
            return peekDram(peekPokeAddress());
        default:
            return 0xFF;  // write-only or undecoded inside the card's range
    }
}

std::uint16_t Gf1::read16(std::uint16_t port) {
    syncOutput();
    (void)port;  // only the data port takes words
    return readRegister(state_.selectedRegister);
}

void Gf1::write8(std::uint16_t port, std::uint8_t value) {
    syncOutput();
    const std::uint16_t offset = static_cast<std::uint16_t>(port - config_.basePort);
    switch (offset) {
        case kMixControl:
            state_.mixControl = value;
            break;
        case kVoiceSelect:
            // Keeps the voice number within 0 to 31, since later register accesses index the voice
            // array with it unchecked.
            state_.selectedVoice = value & 31;
            break;
        case kRegisterSelect:
            state_.selectedRegister = value;
            // Clearing the latch lets a byte-wide register be written through the high port alone,
            // with no low byte left over from the previous register.
            state_.dataLow = 0;
            break;
        case kDataLow:
            state_.dataLow = value;
            break;
        case kDataHigh:
            // The high byte commits the write: a latched 0x34 followed by 0x12 writes 0x1234. The
            // latch is kept, so a second high byte without a new low byte reuses 0x34.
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
    syncOutput();
    (void)port;
    // A word write goes straight to the register and leaves the dataLow latch as it was.
    writeRegister(state_.selectedRegister, value);
}

void Gf1::resetChip() {
    // What holding the chip in reset leaves (as measured on real cards): voices stopped at volume
    // 0 with their ramps stopped and centred; 14 active voices; timers, DMA and sampling off and
    // every pending interrupt cleared. Addresses and frequencies keep their values.
    for (Gf1Voice& voice : state_.voices) {
        voice.control = voice_bit::kStopped;
        voice.rampControl = voice_bit::kStopped;
        voice.volume = 0;
        voice.pan = 7;
        voice.waveIrqPending = false;
        voice.rampIrqPending = false;
    }
    // Stored in the register's encoded form, not as a plain count. The caller, writeRegister,
    // compares the counts afterwards and updates the output clock.
    state_.activeVoicesReg = gf1::activeVoicesValue(gf1::kMinActiveVoices);
    state_.dmaControl = 0;
    state_.dmaTcPending = false;
    state_.timerControl = 0;
    state_.samplingControl = 0;
    state_.samplingIrqPending = false;
}

void Gf1::writeRegister(std::uint8_t reg, std::uint16_t value) {
    if (reg < kVoiceRegisterCount) {
        writeVoiceRegister(state_.voices[state_.selectedVoice], reg, value);
        return;
    }
    // Taken before the switch because both kActiveVoices and kReset can change the count.
    const unsigned voicesBefore = activeVoices();
    const std::uint8_t byte = highByte(value);
    switch (reg) {
        case kActiveVoices:
            state_.activeVoicesReg = byte;
            break;
        case kDmaControl:
            state_.dmaControl = byte;
            break;
        case kDramAddressLow:
            // Takes the full word, unlike the other chip-wide registers here, which use only the
            // high byte.
            state_.dramAddressLow = value;
            break;
        case kDramAddressHigh:
            state_.dramAddressHigh = byte;
            break;
        case kTimerControl:
            state_.timerControl = byte;
            break;
        case kTimer1Count:
            state_.timer1Count = byte;
            break;
        case kTimer2Count:
            state_.timer2Count = byte;
            break;
        case kSamplingRate:
            state_.samplingRate = byte;
            break;
        case kSamplingControl:
            state_.samplingControl = byte;
            break;
        case kJoystickTrim:
            state_.joystickTrim = byte;
            break;
        case kReset:
            // Bit 0 clear holds the chip in reset and clears the DAC and IRQ enables with it;
            // leaving reset clears them too, so a driver writes 0, then 1, then 7.
            if ((byte & 1) == 0) {
                resetChip();
                state_.reset = 0;
            } else if ((state_.reset & 1) == 0) {
                // Other bits written in the step that leaves reset are discarded: a 7 straight
                // after a 0 stores 1, and only the next 7 stores 7.
                state_.reset = 1;
            } else {
                state_.reset = byte & 7;
            }
            break;
        default:
            break;  // 42h DMA address and undefined registers
    }
    // Compares clamped counts, so a register change from 5 to 8, both meaning 14 voices, leaves
    // the output clock alone.
    if (activeVoices() != voicesBefore) {
        outputClockChanged();  // 0Eh, or a reset's return to 14 voices
    }
}

void Gf1::writeVoiceRegister(Gf1Voice& voice, std::uint8_t reg, std::uint16_t value) {
    const std::uint8_t byte = highByte(value);
    switch (reg) {
        case kVoiceControl:
            // A stop request stops the voice on its next frame; the chip reports it stopped.
            voice.control = byte & voice_bit::kWritable;
            // All bits of kIrqRequest must be set to raise the interrupt. A write without them
            // does not cancel one already pending.
            if ((byte & voice_bit::kIrqRequest) == voice_bit::kIrqRequest) {
                voice.waveIrqPending = true;  // a manual IRQ request
            }
            break;
        case kFrequencyControl:
            voice.frequency = value;
            break;
        case kLoopStartHigh:
            voice.loopStart = withHighWord(voice.loopStart, value);
            break;
        case kLoopStartLow:
            voice.loopStart = withLowWord(voice.loopStart, value);
            break;
        case kEndHigh:
            voice.end = withHighWord(voice.end, value);
            break;
        case kEndLow:
            voice.end = withLowWord(voice.end, value);
            break;
        case kRampRate:
            voice.rampRate = byte;
            break;
        case kRampStart:
            voice.rampStart = byte;
            break;
        case kRampEnd:
            voice.rampEnd = byte;
            break;
        case kCurrentVolume:
            voice.volume = value;
            break;
        case kPositionHigh:
            voice.position = withHighWord(voice.position, value);
            // Writing either half of the position drops the remainder of earlier stepping, so the
            // voice starts exactly at the address given.
            voice.stepRemainder = 0;
            break;
        case kPositionLow:
            voice.position = withLowWord(voice.position, value);
            voice.stepRemainder = 0;
            break;
        case kPan:
            voice.pan = byte & gf1::kPanMask;
            break;
        case kRampControl:
            voice.rampControl = byte & voice_bit::kWritable;
            // Any write here restarts the ramp's frame count, even one that repeats the current
            // value.
            voice.rampFrames = 0;
            if ((byte & voice_bit::kIrqRequest) == voice_bit::kIrqRequest) {
                voice.rampIrqPending = true;
            }
            break;
        default:
            break;
    }
}

// Not a pure lookup: reading kIrqSource, kDmaControl or kSamplingControl clears pending flags, so
// calling this for inspection changes what the program sees next.
std::uint16_t Gf1::readRegister(std::uint8_t reg) {
    // Voice registers read back at 80h-8Dh; a read of the write number answers the same.
    const std::uint8_t voiceReg = reg < kVoiceRegisterCount ? readOf(reg) : reg;
    const Gf1Voice& voice = state_.voices[state_.selectedVoice];
    switch (voiceReg) {
        case readOf(kVoiceControl):
            // The pending flag is kept apart from the control byte and merged in on read. Unlike
            // kIrqSource, this read leaves it set.
            return asHighByte(static_cast<std::uint8_t>(
                voice.control | (voice.waveIrqPending ? voice_bit::kIrqPending : 0)));
        case readOf(kFrequencyControl):
            return voice.frequency;
        case readOf(kLoopStartHigh):
            return static_cast<std::uint16_t>(voice.loopStart >> 16);
        case readOf(kLoopStartLow):
            return static_cast<std::uint16_t>(voice.loopStart);
        case readOf(kEndHigh):
            return static_cast<std::uint16_t>(voice.end >> 16);
        case readOf(kEndLow):
            return static_cast<std::uint16_t>(voice.end);
        case readOf(kRampRate):
            return asHighByte(voice.rampRate);
        case readOf(kRampStart):
            return asHighByte(voice.rampStart);
        case readOf(kRampEnd):
            return asHighByte(voice.rampEnd);
        case readOf(kCurrentVolume):
            return voice.volume;
        case readOf(kPositionHigh):
            return static_cast<std::uint16_t>(voice.position >> 16);
        case readOf(kPositionLow):
            return static_cast<std::uint16_t>(voice.position);
        case readOf(kPan):
            return asHighByte(voice.pan);
        case readOf(kRampControl):
            return asHighByte(static_cast<std::uint8_t>(
                voice.rampControl | (voice.rampIrqPending ? voice_bit::kIrqPending : 0)));
        case readOf(kActiveVoices):
            // Answers with the clamped count re-encoded, not the byte written, so a program that
            // asked for 6 voices reads back 14.
            return asHighByte(gf1::activeVoicesValue(activeVoices()));
        case kIrqSource: {
            // The first voice with an interrupt pending; bits 7 (wave) and 6 (ramp) are active
            // low. Reading clears that voice's flags.
            for (unsigned i = 0; i < state_.voices.size(); ++i) {
                Gf1Voice& pending = state_.voices[i];
                if (pending.waveIrqPending || pending.rampIrqPending) {
                    const auto source = static_cast<std::uint8_t>(
                        gf1::irq_source::kAlwaysSet | i |
                        (pending.waveIrqPending ? 0 : gf1::irq_source::kNoWave) |
                        (pending.rampIrqPending ? 0 : gf1::irq_source::kNoRamp));
                    pending.waveIrqPending = false;
                    pending.rampIrqPending = false;
                    return asHighByte(source);
                }
            }
            return asHighByte(gf1::irq_source::kNothingPending);
        }
        case kDmaControl: {
            // On read this bit reports the pending terminal count instead of what was written
            // there. Reading acknowledges it, which also removes it from the kIrqStatus port.
            const auto control =
                static_cast<std::uint8_t>((state_.dmaControl & ~gf1::kPendingOnRead) |
                                          (state_.dmaTcPending ? gf1::kPendingOnRead : 0));
            state_.dmaTcPending = false;
            return asHighByte(control);
        }
        case kTimerControl:
            return asHighByte(state_.timerControl);
        case kSamplingControl: {
            // Same scheme as kDmaControl: the written bit is replaced by the pending flag, which
            // this read then clears.
            const auto control =
                static_cast<std::uint8_t>((state_.samplingControl & ~gf1::kPendingOnRead) |
                                          (state_.samplingIrqPending ? gf1::kPendingOnRead : 0));
            state_.samplingIrqPending = false;
            return asHighByte(control);
        }
        case kReset:
            return asHighByte(state_.reset);
        default:
            // Also the answer for registers that can be written but have no read case, such as the
            // DRAM address and the timer counts.
            return 0xFFFF;
    }
}

}  // namespace machine
