// The whole show (62.15 s of virtual time, the card playing the built-in module) run headless,
// as fast as the host can: with nothing taken from it, with every frame composed as the frame and
// video captures take it (colour numbers, composed only when the VGA's picture stamp changed),
// and with every frame composed in full as RGB pixels. Counter: `x_real_time`, seconds of show
// per second.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "host/builtin_module.hpp"
#include "machine/machine.hpp"
#include "program/startup/run_sequence.hpp"

namespace {

constexpr double kShowSeconds = 62.15;

enum class Frames { None, Captured, FullRgb };

void runShow(benchmark::State& state, Frames frames) {
    const auto empty = std::filesystem::temp_directory_path() / "glimsa-bench-empty-folder";
    std::filesystem::create_directories(empty);
    machine::IndexedFrame indexed;
    machine::Frame rgb;
    for (auto _ : state) {
        machine::MachineConfig config;
        config.console = [](std::string_view) {};
        config.dos.directory = empty;
        config.dos.builtinModule = host::builtinModule();
        config.hostKey = [] { return std::optional<std::uint8_t>{}; };
        machine::Machine m(std::move(config));
        if (frames != Frames::None) {
            m.addRetraceListener([&](std::uint64_t) {
                if (frames == Frames::Captured) {
                    m.vga().refreshFrame(indexed);
                } else {
                    m.vga().composeFrame(rgb);
                }
            });
        }
        const int status = m.run(startup::glimsaMain);
        benchmark::DoNotOptimize(status);
    }
    state.counters["x_real_time"] = benchmark::Counter(
        kShowSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ShowNothingTaken(benchmark::State& state) {
    runShow(state, Frames::None);
}
void BM_ShowEveryFrameComposedForTheCaptures(benchmark::State& state) {
    runShow(state, Frames::Captured);
}
void BM_ShowEveryFrameComposedInFullRgb(benchmark::State& state) {
    runShow(state, Frames::FullRgb);
}

BENCHMARK(BM_ShowNothingTaken)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowEveryFrameComposedForTheCaptures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowEveryFrameComposedInFullRgb)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
