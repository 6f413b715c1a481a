// The Ultrasound's GF1 synthesizer: its ports, its register file (globals and 32 voices) and its
// on-board DRAM. Port decode relative to the card's base 2X0: 2X0-2XF and 3X0-3X7.
//
//   2X0 W  mix control (bit 1 = 1 disables line out; power-on image 0x0B)
//   2X6 R  IRQ status, one bit per source
//   3X2    voice select (value & 31)
//   3X3    register select
//   3X4    data low byte, or the whole 16-bit register with a 16-bit IN/OUT
//   3X5    data high byte; 8-bit registers live here
//   3X7    DRAM byte at the peek/poke address (registers 43h/44h)
//
// Voice registers are written as 00h-0Eh and read as 80h-8Fh. A byte write to 3X4 only latches
// the low byte; the write to 3X5 completes the register write (the order every driver uses).
//
// Every port access first renders the card's output up to the current time (catchUp), so each
// register write lands on the right output frame. The voice engine is in gf1_synth, the output
// at the host rate in gf1_host_audio.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "machine/bus.hpp"
#include "machine/clock.hpp"
#include "machine/zeroed_memory.hpp"
#include "pc/gf1_ports.hpp"

namespace machine {

// The rate the voice engine runs at. `card`: one output frame per pass over the active voices,
// 617,400 / n frames a second as the chip does, resampled to the host rate. `fixed`: the same
// engine stepped directly at 44,100 frames a second whatever the voice count (no resampling).
enum class Gf1OutputRate { card, fixed };

struct Gf1Config {
    std::uint16_t basePort = gf1::kDefaultBase;
    // Installed DRAM in KB: 256, 512, 768 or 1024 (banks of 256 KB from address 0).
    unsigned memoryKb = 1024;
    // DRAM address lines decoded for peek/poke: 20 (addresses wrap at 1 MB) or 24.
    unsigned addressBits = 20;
    Gf1OutputRate outputRate = Gf1OutputRate::card;
    // Off: the voice engine never runs. Registers, DRAM and interrupts behave as ever, but voice
    // positions and ramps stand still and the card's output is silence (the machine hands out
    // zeros). For runs that check what the program does to the card, not what it sounds like.
    bool renderAudio = true;
};

// One voice's registers, as the chip holds them. Addresses are in the 20.9 fixed-point form of
// the address registers: bits 28..16 from the high word (address bits 19..7), bits 15..0 the low
// word (address bits 6..0 in 15..9, fraction in 8..0).
struct Gf1Voice {
    std::uint8_t control =
        gf1::voice_bit::kStopped;  // 00h: bit 0 stopped, 1 stop, 3 loop, 4 bidirectional, ...
    std::uint16_t frequency = 0;   // 01h: step per output frame = value / 1024 samples
    std::uint32_t loopStart = 0;   // 02h/03h
    std::uint32_t end = 0;         // 04h/05h
    std::uint8_t rampRate = 0;     // 06h: bits 5..0 increment, bits 7..6 rate class
    std::uint8_t rampStart = 0;    // 07h: top 8 bits of the 12-bit volume
    std::uint8_t rampEnd = 0;      // 08h
    std::uint16_t volume = 0;      // 09h: 12-bit logarithmic volume in bits 15..4
    std::uint32_t position = 0;    // 0Ah/0Bh
    std::uint8_t pan = 7;          // 0Ch: 0 left .. 15 right
    std::uint8_t rampControl =
        gf1::voice_bit::kStopped;  // 0Dh: bit 0 stopped, 1 stop, 6 direction (1 = down)
    bool waveIrqPending = false;
    bool rampIrqPending = false;
    std::uint16_t rampFrames = 0;  // frames since the last ramp step (counts to 1, 8, 64, 512)
    // Stepped at a rate other than the chip's: the part of a position unit moved but not yet
    // applied, in units of 1 / (the rate's denominator). Cleared by a position write.
    std::uint8_t stepRemainder = 0;
};

struct Gf1State {
    std::uint8_t mixControl = gf1::mix::kPowerOn;
    std::uint8_t selectedVoice = 0;
    std::uint8_t selectedRegister = 0;
    std::uint8_t dataLow = 0;  // low byte latched by a byte write to 3X4
    std::uint8_t activeVoicesReg =
        gf1::activeVoicesValue(gf1::kMinActiveVoices);  // 0Eh as written: bits 4..0 = voices - 1
    std::uint8_t dmaControl = 0;                        // 41h
    bool dmaTcPending = false;
    std::uint16_t dramAddressLow = 0;  // 43h
    std::uint8_t dramAddressHigh = 0;  // 44h
    std::uint8_t timerControl = 0;     // 45h
    std::uint8_t timer1Count = 0;      // 46h
    std::uint8_t timer2Count = 0;      // 47h
    std::uint8_t samplingRate = 0;     // 48h
    std::uint8_t samplingControl = 0;  // 49h
    bool samplingIrqPending = false;
    std::uint8_t joystickTrim = 29;  // 4Bh
    std::uint8_t reset = 0;          // 4Ch: bit 0 run, bit 1 DAC on, bit 2 voice IRQs on
    std::array<Gf1Voice, 32> voices{};
    // Stepped at a rate other than the chip's: how far the chip's own clock is into its next
    // frame, in units of 1 / (the rate's denominator).
    std::uint32_t chipClockPhase = 0;
};

// The output clock's bookkeeping. Time is counted in units of 1 / unitsPerSecond s (one GF1
// voice slot in card mode, one 44.1 kHz frame in fixed mode); a frame lasts unitsPerFrame units.
// A change of the frame length starts a new epoch at the end of the last whole frame, so frame
// times stay exact integers and never drift.
struct Gf1OutputClock {
    std::uint32_t unitsPerSecond = gf1::kVoiceSlotsPerSecond;
    std::uint32_t unitsPerFrame = gf1::kMinActiveVoices;
    std::uint64_t epochUnits = 0;     // start of the current epoch
    std::uint64_t framesInEpoch = 0;  // frames rendered since then
};

// A stretch of card output at one rate: interleaved left/right 16-bit frames.
struct Gf1OutputRun {
    std::uint32_t unitsPerSecond = 0;
    std::uint32_t unitsPerFrame = 0;
    std::vector<std::int16_t> samples;
};

class Gf1HostAudio;

class Gf1 final : public IoDevice {
  public:
    Gf1(const Clock& clock, const Gf1Config& config);
    ~Gf1() override;
    Gf1(const Gf1&) = delete;
    Gf1& operator=(const Gf1&) = delete;

    const char* deviceName() const override { return "gf1"; }
    std::span<const PortRange> ports() const override { return ports_; }
    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t read16(std::uint16_t port) override;
    void write16(std::uint16_t port, std::uint16_t value) override;

    const Gf1Config& config() const { return config_; }
    const Gf1State& state() const { return state_; }

    // Number of voices the chip services per output frame (14..32).
    unsigned activeVoices() const;

    // DRAM as the peek/poke port sees it: banks that are not fitted read 0 and drop writes.
    std::uint8_t peekDram(std::uint32_t address) const;
    void pokeDram(std::uint32_t address, std::uint8_t value);
    // DRAM as a voice fetches it: 20-bit addresses, 0 from missing banks.
    std::uint8_t voiceFetch(std::uint32_t address) const {
        return dram_[address & gf1::kAddressMask];
    }

    // Brings the synthesizer's output up to the current time before the state changes: renders
    // every output frame that ends at or before the clock's time (gf1_synth.cpp).
    void catchUp();
    // The card's own output rate now, in frames per second (617,400 / n, or 44,100 when fixed).
    std::uint32_t outputRateHz() const {
        return outputClock_.unitsPerSecond / outputClock_.unitsPerFrame;
    }
    const Gf1OutputClock& outputClock() const { return outputClock_; }
    // Card-rate output rendered and not yet taken, one run per rate, oldest first.
    std::vector<Gf1OutputRun> takeOutput();
    // From now on the output is rendered (the voices move on as ever) but not kept.
    void discardOutput();

    // The card's output at the host rate (44,100 Hz stereo): renders to now, resamples and
    // appends exactly `frames` frames to `out` (gf1_host_audio.cpp). The stream runs
    // hostLatencyFrames() behind the card (the resampler's look-ahead), silence before that.
    void takeHostAudio(std::vector<std::int16_t>& out, std::size_t frames);
    // At the end of a run: everything still inside the resampler, appended to `out`.
    std::size_t drainHostAudio(std::vector<std::int16_t>& out);
    unsigned hostLatencyFrames() const;

  private:
    // catchUp, unless the voice engine is switched off.
    void syncOutput() {
        if (config_.renderAudio) {
            catchUp();
        }
    }
    void renderFrames(std::uint64_t frames);
    void outputClockChanged();
    std::uint16_t readRegister(std::uint8_t reg);
    void writeRegister(std::uint8_t reg, std::uint16_t value);
    void writeVoiceRegister(Gf1Voice& voice, std::uint8_t reg, std::uint16_t value);
    std::uint32_t peekPokeAddress() const;
    void resetChip();

    const Clock& clock_;
    Gf1Config config_;
    std::array<PortRange, 4> ports_;
    Gf1State state_;
    // The whole 1 MB a voice can address; banks that are not fitted stay 0 (pokes there are
    // dropped), which is what a voice reads from them.
    static constexpr std::size_t kVoiceAddressSpace = std::size_t{1} << 20;
    std::size_t dramBytes_;
    ZeroedMemory dram_;
    Gf1OutputClock outputClock_;
    // The clock time from which the next output frame is due: catchUp has nothing to do before.
    std::uint64_t nextFrameDueNs_ = 0;
    std::vector<Gf1OutputRun> output_;
    bool discardOutput_ = false;
    std::vector<std::int16_t> scratch_;
    std::unique_ptr<Gf1HostAudio> hostAudio_;
};

}  // namespace machine
