// Writes the fuzzer's seed corpus: small modules of every layout and channel count, with every
// effect in their cells, a few malformed headers, and patterns past the first 64 KB.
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
         {std::pair{"M.K.", 4}, std::pair{"6CHN", 6}, std::pair{"8CHN", 8}}) {
        ModWriter writer;
        writer.signature(signature).channels(channels).songLength(2).orders({0, 1});
        addSample(writer, 1, 600, 100);
        addSample(writer, 2, 300, 0);
        addSample(writer, 3, 64, 1);
        fillEffects(writer, 0);
        fillEffects(writer, 1);
        save(writer, std::string("effects_") + std::to_string(channels) + "ch");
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
    std::printf("%d seed modules in %s\n", written, dir.string().c_str());
    return 0;
}
