// Writes the fuzzer's seed corpus: small modules of every signature and both layouts (15
// instruments too), with every effect and extended effect in their cells (typical and extreme
// parameters), every instrument used, extreme sample lengths and loops, song lengths from 0 to
// 128 and past it, a few malformed headers, and patterns past the first 64 KB. Samples are kept
// short: the fuzz targets run fastest on small inputs.
#include <cstdio>
#include <filesystem>
#include <string>

#include "mod_writer.hpp"

namespace {

using modwriter::Cell;
using modwriter::ModWriter;

void addSample(ModWriter& writer, int number, std::size_t bytes, std::uint16_t loopWords) {
    auto& instrument = writer.instrument(number);
    instrument.data.resize(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        instrument.data[i] = static_cast<std::uint8_t>((i * 37) & 0xFF);
    }
    instrument.loopStart = 0;
    instrument.loopLength = loopWords;
    instrument.volume = 48;
}

// Every command and extended command on successive rows of the channels.
void fillEffects(ModWriter& writer, int pattern) {
    int row = 0;
    for (int command = 0; command < 16; ++command) {
        const int params = command == 0xE ? 16 : 1;
        for (int x = 0; x < params; ++x) {
            const std::uint8_t param =
                command == 0xE ? static_cast<std::uint8_t>(x << 4 | 3) : 0x23;
            const int channel = row % writer.channelCount();
            writer.set(pattern, row % 64, channel,
                       {static_cast<std::uint8_t>(1 + row % 3),
                        static_cast<std::uint16_t>(row % 2 ? 428 : 0),
                        static_cast<std::uint8_t>(command), param});
            ++row;
        }
    }
}

// Every command with extreme parameters (0, the low nibble, the high nibble, all bits), and
// every extended command with both nibble extremes, on successive rows of two patterns.
void fillExtremeEffects(ModWriter& writer) {
    int at = 0;
    const auto put = [&](std::uint8_t command, std::uint8_t param) {
        const int pattern = at / 64;
        const int row = at % 64;
        writer.set(pattern, row, at % writer.channelCount(),
                   {static_cast<std::uint8_t>(1 + at % 31),
                    static_cast<std::uint16_t>(at % 3 == 0 ? 0 : (at % 3 == 1 ? 113 : 856)),
                    command, param});
        ++at;
    };
    for (std::uint8_t command = 0; command < 16; ++command) {
        if (command == 0xE) {
            for (int x = 0; x < 16; ++x) {
                put(command, static_cast<std::uint8_t>(x << 4));
                put(command, static_cast<std::uint8_t>(x << 4 | 0xF));
            }
            continue;
        }
        for (const std::uint8_t param : {0x00, 0x0F, 0xF0, 0xFF}) {
            put(command, param);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: glimsa-fuzz-seeds DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    int written = 0;
    auto save = [&](const ModWriter& writer, const std::string& name) {
        writer.writeFile(dir / (name + ".mod"));
        ++written;
    };

    for (const auto& [signature, channels] :
         {std::pair{"M.K.", 4}, std::pair{"FLT4", 4}, std::pair{"6CHN", 6}, std::pair{"8CHN", 8},
          std::pair{"OCTA", 8}}) {
        ModWriter writer;
        writer.signature(signature).channels(channels).songLength(2).orders({0, 1});
        addSample(writer, 1, 600, 100);
        addSample(writer, 2, 300, 0);
        addSample(writer, 3, 64, 1);
        fillEffects(writer, 0);
        fillEffects(writer, 1);
        save(writer, std::string("effects_") + signature + "_" + std::to_string(channels) + "ch");
    }
    {
        ModWriter writer(modwriter::Layout::Instruments15);
        writer.songLength(1).orders({0});
        addSample(writer, 1, 200, 20);
        fillEffects(writer, 0);
        save(writer, "effects_15_instruments");
    }
    {
        ModWriter writer;
        writer.songLength(0).restartPosition(200).orders({0});
        addSample(writer, 1, 100, 2);
        writer.set(0, 0, 0, {1, 856, 0xF, 0xFF});
        writer.set(0, 1, 0, {31, 4095, 0xD, 0x5F});
        save(writer, "song_length_0");
    }
    {
        ModWriter writer;
        writer.songLength(200).restartPosition(119).orders({0, 1});
        writer.order(127, 2);
        addSample(writer, 1, 100, 40);
        writer.set(0, 0, 0, {1, 214, 0xB, 0xF0});
        writer.set(1, 0, 1, {1, 214, 0x9, 0xFF});
        save(writer, "song_length_200");
    }
    {
        ModWriter writer;
        writer.signature("8CHN").channels(8).songLength(2).orders({33, 0}).patternCount(40);
        addSample(writer, 1, 256, 64);
        writer.set(33, 0, 7, {1, 428, 0x3, 0x10});
        save(writer, "patterns_past_64k");
    }
    {
        ModWriter writer;
        writer.songLength(1).orders({0});
        addSample(writer, 1, 1000, 0);
        writer.instrument(1).lengthWords = 0xFFFF;
        writer.instrument(1).loopStart = 0xFFF0;
        writer.instrument(1).loopLength = 0x20;
        writer.set(0, 0, 0, {1, 113, 0x4, 0xFF});
        writer.truncateAt(1500);
        save(writer, "truncated_long_sample");
    }
    {
        // Every instrument with its own extreme of length, loop, finetune and volume.
        ModWriter writer;
        writer.songLength(2).orders({0, 1});
        fillExtremeEffects(writer);
        struct Shape {
            std::size_t bytes;
            std::uint16_t loopStart;
            std::uint16_t loopLength;
        };
        constexpr Shape kShapes[] = {
            {0, 0, 0},     {2, 0, 1},       {4, 0, 2},       {6, 1, 2},
            {64, 0, 32},   {64, 31, 1},     {64, 32, 1},     {64, 40, 40},
            {64, 0, 33},   {64, 0xFFFF, 2}, {64, 2, 0xFFFF}, {128, 63, 1},
            {200, 0, 100}, {200, 99, 1},    {256, 0, 0},     {300, 10, 0},
        };
        for (int number = 1; number <= 31; ++number) {
            const Shape& shape = kShapes[(number - 1) % std::size(kShapes)];
            addSample(writer, number, shape.bytes, shape.loopLength);
            auto& instrument = writer.instrument(number);
            instrument.loopStart = shape.loopStart;
            instrument.finetune = static_cast<std::uint8_t>(number % 16);
            instrument.volume = static_cast<std::uint8_t>(number == 31 ? 255 : number * 2);
        }
        save(writer, "extreme_instruments");
    }
    {
        // The 15-instrument layout with every instrument, extreme effects and a long song.
        ModWriter writer(modwriter::Layout::Instruments15);
        writer.songLength(128).restartPosition(127);
        for (int position = 0; position < 128; ++position) {
            writer.order(position, static_cast<std::uint8_t>(position % 2));
        }
        fillExtremeEffects(writer);
        for (int number = 1; number <= 15; ++number) {
            addSample(writer, number, static_cast<std::size_t>(number) * 16,
                      number % 3 == 0 ? 0 : 4);
        }
        save(writer, "fifteen_instruments_long_song");
    }
    {
        // A song of 128 orders over patterns 0..3, with jumps and breaks out of every pattern.
        ModWriter writer;
        writer.songLength(128).restartPosition(64);
        for (int position = 0; position < 128; ++position) {
            writer.order(position, static_cast<std::uint8_t>((position * 7) % 4));
        }
        addSample(writer, 1, 128, 64);
        writer.set(0, 3, 0, {1, 428, 0xB, 0x7F});
        writer.set(1, 0, 1, {1, 214, 0xD, 0x63});
        writer.set(2, 63, 2, {1, 856, 0xE, 0x61});
        writer.set(2, 62, 2, {1, 856, 0xE, 0x60});
        writer.set(3, 10, 3, {1, 113, 0xF, 0x01});
        writer.set(3, 11, 3, {1, 113, 0xD, 0x00});
        save(writer, "song_128_orders");
    }
    std::printf("%d seed modules in %s\n", written, dir.string().c_str());
    return 0;
}
