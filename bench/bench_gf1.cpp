// The GF1 voice engine's speed: seconds of card output rendered per CPU second, for 4, 8 and 20
// sounding voices on a card running 20 voices (30,870 Hz): through the card's ports and clock,
// with and without resampling to 44,100 Hz, and the engine alone. Counters: `realtime` = seconds of
// output per second, `voice_seconds` = that times the sounding voices.
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/gf1_synth.hpp"
#include "machine/machine.hpp"

namespace {

constexpr std::uint16_t kRegisterSelect = 0x323;  // card at 220h
constexpr std::uint16_t kVoiceSelect = 0x322;
constexpr std::uint16_t kDataLow = 0x324;
constexpr std::uint16_t kDataHigh = 0x325;
constexpr std::uint16_t kDramData = 0x327;
constexpr std::uint64_t kRetraceNs = 14'268'155;

void set16(machine::Bus& bus, unsigned voice, std::uint8_t reg, std::uint16_t value) {
    bus.out8(kVoiceSelect, static_cast<std::uint8_t>(voice));
    bus.out8(kRegisterSelect, reg);
    bus.out16(kDataLow, value);
}
void set8(machine::Bus& bus, unsigned voice, std::uint8_t reg, std::uint8_t value) {
    bus.out8(kVoiceSelect, static_cast<std::uint8_t>(voice));
    bus.out8(kRegisterSelect, reg);
    bus.out8(kDataHigh, value);
}

// The counters of a benchmark whose iterations made `seconds` of output with `sounding` voices.
void countOutput(benchmark::State& state, double seconds, unsigned sounding) {
    state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.counters["voice_seconds"] =
        benchmark::Counter(seconds * sounding, benchmark::Counter::kIsRate);
}

// A card at 20 voices with `sounding` of them looping a 4 KB noise-like sample at different
// pitches, volumes and pans.
void setUp(machine::Machine& m, unsigned sounding) {
    machine::Bus& bus = m.bus();
    const auto global8 = [&](std::uint8_t reg, std::uint8_t value) {
        bus.out8(kRegisterSelect, reg);
        bus.out8(kDataHigh, value);
    };
    global8(0x4C, 0);
    global8(0x4C, 1);
    global8(0x0E, 0xD3);
    global8(0x4C, 7);
    bus.out8(0x220, 0x08);
    std::uint32_t seed = 1;
    for (std::uint32_t a = 0; a <= 4096; ++a) {
        seed = seed * 1103515245u + 12345u;
        bus.out8(kRegisterSelect, 0x43);
        bus.out16(kDataLow, static_cast<std::uint16_t>(a));
        global8(0x44, 0);
        bus.out8(kDramData, static_cast<std::uint8_t>(seed >> 24));
    }
    for (unsigned v = 0; v < sounding; ++v) {
        set16(bus, v, 0x02, 0);  // loop 0..4096
        set16(bus, v, 0x03, 0);
        set16(bus, v, 0x04, 4096 >> 7);
        set16(bus, v, 0x05, 0);
        set16(bus, v, 0x0A, 0);
        set16(bus, v, 0x0B, static_cast<std::uint16_t>(v * 0x1200));
        set16(bus, v, 0x01, static_cast<std::uint16_t>(600 + 97 * v));
        set16(bus, v, 0x09, static_cast<std::uint16_t>(0xD000 + 0x100 * v));
        set8(bus, v, 0x0C, static_cast<std::uint8_t>(v % 16));
        set8(bus, v, 0x00, 0x08);
    }
}

void BM_Gf1CardRate(benchmark::State& state) {
    const auto sounding = static_cast<unsigned>(state.range(0));
    const bool resample = state.range(1) != 0;
    machine::Machine m({});
    setUp(m, sounding);
    std::vector<std::int16_t> out;
    for (auto _ : state) {
        m.advanceTo(m.nowNs() + kRetraceNs);
        if (resample) {
            out.clear();
            m.takeAudio(out);
        } else {
            m.gf1()->catchUp();
            benchmark::DoNotOptimize(m.gf1()->takeOutput());
        }
    }
    const double seconds = static_cast<double>(state.iterations()) * kRetraceNs / 1e9;
    countOutput(state, seconds, sounding);
}

BENCHMARK(BM_Gf1CardRate)
    ->ArgNames({"voices", "resample"})
    ->ArgsProduct({{4, 8, 20}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The voice engine alone (gf1_synth::renderFrames, no ports, no clock): 20 active voices,
// `sounding` of them looping 8-bit samples at different pitches, volumes and pans, the rest held
// at the end of a one-shot sample with their volume up (as the player leaves finished notes),
// rendered a retrace's worth at a time (440 frames). `loops` 0: the fastest loops; 1: the
// portable ones; 2: frame by frame in the chip's order, without shortcuts.
void BM_Gf1VoiceEngine(benchmark::State& state) {
    const auto sounding = static_cast<unsigned>(state.range(0));
    const auto loops = static_cast<machine::gf1_synth::Loops>(state.range(1));
    std::vector<std::uint8_t> dram(std::size_t{1} << 20);
    std::uint32_t seed = 1;
    for (std::uint8_t& byte : dram) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    machine::Gf1State chip;
    for (unsigned v = 0; v < 20; ++v) {
        machine::Gf1Voice& voice = chip.voices[v];
        const std::uint32_t start = 0x10000 * v;
        voice.loopStart = start << 9;
        voice.end = (start + 4096) << 9;
        voice.volume = static_cast<std::uint16_t>(0xD000 + 0x100 * v);
        voice.pan = static_cast<std::uint8_t>(v % 16);
        if (v < sounding) {
            voice.control = 0x08;  // looping forwards
            voice.position = voice.loopStart + v * 0x1200;
            voice.frequency = static_cast<std::uint16_t>(600 + 97 * v);
        } else {
            voice.control = 0x01;  // stopped on its extra byte
            voice.position = voice.end;
        }
    }
    const machine::gf1_synth::RenderContext context{
        .activeVoices = 20, .running = true, .lineOut = true, .dram = dram, .loops = loops};
    constexpr std::size_t kFrames = 440;  // one retrace at 30,870 Hz
    std::vector<std::int16_t> out(2 * kFrames);
    for (auto _ : state) {
        machine::gf1_synth::renderFrames(chip, context, out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    const double seconds = static_cast<double>(state.iterations()) * kFrames / 30870.0;
    countOutput(state, seconds, sounding);
}

BENCHMARK(BM_Gf1VoiceEngine)
    ->ArgNames({"voices", "loops"})
    ->ArgsProduct({{4, 8, 20}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
