// Driving the card through its ports, as a program would, and collecting what it puts out.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "machine/machine.hpp"

namespace gf1test {

constexpr std::uint16_t kVoiceSelect = 0x322;  // card at 220h
constexpr std::uint16_t kRegisterSelect = 0x323;
constexpr std::uint16_t kDataLow = 0x324;
constexpr std::uint16_t kDataHigh = 0x325;
constexpr std::uint16_t kDramData = 0x327;
constexpr std::uint16_t kMixControl = 0x220;

// Mix control with the line out on (bit 1 clear) and the latches enabled, as drivers leave it.
constexpr std::uint8_t kLineOutOn = 0x08;

// Nanoseconds at which `frames` frames at `rateHz` are complete.
constexpr std::uint64_t frameTimeNs(std::uint64_t frames, std::uint64_t rateHz) {
    return (frames * 1'000'000'000ull + rateHz - 1) / rateHz;
}

// One voice as a player programs it: integer DRAM addresses, registers in their port forms.
struct VoiceSetup {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t position = 0;
    std::uint16_t frequency = 1024;
    std::uint8_t control = 0x00;
    std::uint16_t volume = 0xFFF0;
    std::uint8_t pan = 0;
};

class Card {
  public:
    explicit Card(machine::Machine& m) : m_(m) {}

    void select(unsigned voice, std::uint8_t reg) {
        m_.bus().out8(kVoiceSelect, static_cast<std::uint8_t>(voice));
        m_.bus().out8(kRegisterSelect, reg);
    }
    void set16(unsigned voice, std::uint8_t reg, std::uint16_t value) {
        select(voice, reg);
        m_.bus().out16(kDataLow, value);
    }
    void set8(unsigned voice, std::uint8_t reg, std::uint8_t value) {
        select(voice, reg);
        m_.bus().out8(kDataHigh, value);
    }
    std::uint16_t get16(unsigned voice, std::uint8_t reg) {
        select(voice, reg);
        return m_.bus().in16(kDataLow);
    }
    std::uint8_t get8(unsigned voice, std::uint8_t reg) {
        select(voice, reg);
        return m_.bus().in8(kDataHigh);
    }
    void global8(std::uint8_t reg, std::uint8_t value) {
        m_.bus().out8(kRegisterSelect, reg);
        m_.bus().out8(kDataHigh, value);
    }
    void poke(std::uint32_t address, std::initializer_list<int> bytes) {
        for (const int byte : bytes) {
            m_.bus().out8(kRegisterSelect, 0x43);
            m_.bus().out16(kDataLow, static_cast<std::uint16_t>(address));
            global8(0x44, static_cast<std::uint8_t>(address >> 16));
            m_.bus().out8(kDramData, static_cast<std::uint8_t>(byte));
            ++address;
        }
    }
    void pokeRepeated(std::uint32_t address, int byte, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            poke(address + i, {byte});
        }
    }
    // An integer DRAM address into a high/low register pair.
    void address(unsigned voice, std::uint8_t highReg, std::uint32_t address) {
        set16(voice, highReg, static_cast<std::uint16_t>((address >> 7) & 0x1FFF));
        set16(voice, static_cast<std::uint8_t>(highReg + 1),
              static_cast<std::uint16_t>((address & 0x7F) << 9));
    }
    // Reset (4Ch: 0, then 1), the voice count, then run with the DAC on, and the mix control.
    void start(unsigned voices, std::uint8_t reset = 0x07, std::uint8_t mix = kLineOutOn) {
        global8(0x4C, 0x00);
        global8(0x4C, 0x01);
        global8(0x0E, static_cast<std::uint8_t>(0xC0 | (voices - 1)));
        global8(0x4C, reset);
        m_.bus().out8(kMixControl, mix);
    }
    void play(unsigned voice, const VoiceSetup& v) {
        set8(voice, 0x00, 0x03);
        address(voice, 0x02, v.start);
        address(voice, 0x04, v.end);
        address(voice, 0x0A, v.position);
        set16(voice, 0x01, v.frequency);
        set16(voice, 0x09, v.volume);
        set8(voice, 0x0C, v.pan);
        set8(voice, 0x00, v.control);
    }
    // Integer part of the voice's current position.
    std::uint32_t positionOf(unsigned voice) {
        const std::uint32_t high = get16(voice, 0x8A) & 0x1FFF;
        const std::uint32_t low = get16(voice, 0x8B);
        return (high << 7) | (low >> 9);
    }

    // Card-rate output (interleaved left/right) from the last call up to `ns`.
    std::vector<std::int16_t> renderTo(std::uint64_t ns) {
        m_.advanceTo(ns);
        m_.gf1()->catchUp();
        std::vector<std::int16_t> all;
        for (const machine::Gf1OutputRun& run : m_.gf1()->takeOutput()) {
            all.insert(all.end(), run.samples.begin(), run.samples.end());
        }
        return all;
    }

  private:
    machine::Machine& m_;
};

// One channel (0 left, 1 right) of interleaved frames.
inline std::vector<int> channel(const std::vector<std::int16_t>& frames, unsigned side) {
    std::vector<int> out;
    for (std::size_t i = side; i < frames.size(); i += 2) {
        out.push_back(frames[i]);
    }
    return out;
}

// Frequency in Hz from the rising zero crossings (placed by linear interpolation) of a signal
// at `rateHz`.
inline double measuredFrequency(const std::vector<int>& signal, double rateHz) {
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < signal.size(); ++i) {
        if (signal[i - 1] < 0 && signal[i] >= 0) {
            const double t = static_cast<double>(i - 1) +
                             static_cast<double>(-signal[i - 1]) / (signal[i] - signal[i - 1]);
            if (first < 0) {
                first = t;
            }
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) {
        return 0;
    }
    return (crossings - 1) * rateHz / (last - first);
}

inline double decibels(double a, double b) {
    return 20 * std::log10(a / b);
}

}  // namespace gf1test
