// glimsa-bench-modules DIR: writes the benchmark's fixed set of modules into DIR, 4-, 6- and
// 8-channel songs of 20 and 60 seconds (bench-4ch-20s.mod, ...). Every pattern lasts exactly 10 s
// (speed 6 at 96 BPM: 384 ticks of 2.5 / 96 s), so a song of N patterns plays N x 10 s and ends.
// The patterns keep every channel busy with notes, instrument changes and the common effects
// (vibrato, portamento, volume slides, arpeggio), the load a player meets in real songs.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mod_writer.hpp"

namespace {

// Amiga periods of three octaves of the C major scale and its sharps (C-1 .. B-3).
constexpr std::uint16_t kPeriods[] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                      428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                      214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

std::vector<std::int8_t> saw(std::size_t length) {
    std::vector<std::int8_t> points(length);
    for (std::size_t i = 0; i < length; ++i) {
        points[i] = static_cast<std::int8_t>(static_cast<int>(i * 256 / length) - 128);
    }
    return points;
}

std::vector<std::int8_t> square(std::size_t length) {
    std::vector<std::int8_t> points(length);
    for (std::size_t i = 0; i < length; ++i) {
        points[i] = static_cast<std::int8_t>(i < length / 2 ? 90 : -90);
    }
    return points;
}

// A decaying noise burst (a drum), one-shot.
std::vector<std::int8_t> drum(std::size_t length) {
    std::vector<std::int8_t> points(length);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double envelope = std::exp(-static_cast<double>(i) / (length / 5.0));
        const int noise = static_cast<int>(seed >> 24) - 128;
        points[i] = static_cast<std::int8_t>(noise * envelope);
    }
    return points;
}

// A pad: two detuned sines, looped over its whole length.
std::vector<std::int8_t> pad(std::size_t length) {
    std::vector<std::int8_t> points(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(length);
        points[i] = static_cast<std::int8_t>(60 * std::sin(2 * M_PI * 16 * t) +
                                             40 * std::sin(2 * M_PI * 17 * t));
    }
    return points;
}

void addInstruments(modwriter::ModWriter& mod) {
    const auto looped = [&](int number, const char* name, const std::vector<std::int8_t>& points,
                            std::uint8_t volume) {
        modwriter::Instrument& instrument = mod.instrument(number);
        instrument.name = name;
        instrument.samples(points);
        instrument.volume = volume;
        instrument.loopStart = 0;
        instrument.loopLength = static_cast<std::uint16_t>(points.size() / 2);
    };
    looped(1, "saw", saw(64), 48);
    looped(2, "square", square(32), 40);
    looped(3, "pad", pad(4096), 56);
    modwriter::Instrument& kick = mod.instrument(4);
    kick.name = "drum";
    kick.samples(drum(6000));
    kick.volume = 64;
}

modwriter::ModWriter song(int channels, int patterns) {
    modwriter::ModWriter mod;
    mod.signature(channels == 4 ? "M.K." : channels == 6 ? "6CHN" : "8CHN");
    mod.channels(channels);
    mod.title("bench " + std::to_string(channels) + "ch " + std::to_string(patterns * 10) + "s");
    addInstruments(mod);
    mod.songLength(static_cast<std::uint8_t>(patterns));
    for (int position = 0; position < patterns; ++position) {
        mod.order(position, static_cast<std::uint8_t>(position));
    }
    // Speed 6, 96 BPM, from the first row.
    mod.set(0, 0, 0, {0, 0, 0xF, 6});
    mod.set(0, 0, 1, {0, 0, 0xF, 96});
    std::uint32_t seed = static_cast<std::uint32_t>(channels * 7919 + patterns);
    for (int pattern = 0; pattern < patterns; ++pattern) {
        for (int row = 0; row < 64; ++row) {
            for (int channel = 0; channel < channels; ++channel) {
                if (pattern == 0 && row == 0 && channel < 2) {
                    continue;  // the speed and tempo
                }
                seed = seed * 1103515245u + 12345u;
                const unsigned pick = seed >> 16;
                modwriter::Cell cell;
                // A note on every other row (drums on the first channel every fourth).
                const bool drums = channel == 0;
                if (drums ? row % 4 == 0 : (row + channel) % 2 == 0) {
                    cell.instrument = drums ? 4 : static_cast<std::uint8_t>(1 + pick % 3);
                    cell.period = kPeriods[(pick / 3 + channel * 5) % 36];
                }
                switch (pick % 7) {
                    case 0:
                        cell.effect = 0x4;  // vibrato
                        cell.param = 0x46;
                        break;
                    case 1:
                        cell.effect = 0xA;  // volume slide down
                        cell.param = 0x02;
                        break;
                    case 2:
                        if (cell.period == 0) {
                            cell.effect = 0x0;  // arpeggio
                            cell.param = 0x37;
                        }
                        break;
                    case 3:
                        if (cell.period == 0) {
                            cell.effect = 0x1;  // portamento up
                            cell.param = 0x03;
                        }
                        break;
                    default:
                        break;
                }
                mod.set(pattern, row, channel, cell);
            }
        }
    }
    return mod;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: glimsa-bench-modules DIR\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (const int channels : {4, 6, 8}) {
        for (const int seconds : {20, 60}) {
            const std::filesystem::path file = folder / ("bench-" + std::to_string(channels) +
                                                         "ch-" + std::to_string(seconds) + "s.mod");
            song(channels, seconds / 10).writeFile(file);
            std::printf("%s\n", file.c_str());
        }
    }
    return 0;
}
