// glimsa-compose: builds the music module from its song source (assets/music/glimsa.song):
// synthesizes the instruments from their recipes and writes the patterns and orders into a MOD
// file. A broken source stops the build with one message naming the file, the line and the rule.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "compose.hpp"
#include "song_source.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Builds the music module from its song source"};
    std::filesystem::path songPath;
    std::filesystem::path output;
    app.add_option("--song", songPath, "song source to read")->required();
    app.add_option("--output", output, "module file to write")->required();
    CLI11_PARSE(app, argc, argv);

    std::ifstream in(songPath, std::ios::binary);
    if (!in) {
        std::cerr << "glimsa-compose: cannot read " << songPath.string() << "\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        const composer::SongSource song =
            composer::parseSong(text.str(), songPath.filename().string());
        const std::vector<std::uint8_t> bytes = composer::composeModule(song);
        std::filesystem::path temp = output;
        temp += ".tmp";
        {
            std::ofstream out(temp, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            if (!out) {
                std::cerr << "glimsa-compose: cannot write " << temp.string() << "\n";
                return 1;
            }
        }
        std::filesystem::rename(temp, output);
    } catch (const composer::SourceError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
