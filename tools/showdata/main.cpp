// glimsa-showdata: builds the show's built-in data from assets/show, checks every asset against
// the formats the show relies on, and writes the C++ tables. Any broken rule stops the build with
// one message naming the source file, the line and the rule.
#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>

#include "showdata.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Builds and checks the show's built-in data"};
    std::filesystem::path assets;
    std::filesystem::path output;
    app.add_option("--assets", assets, "folder with the show sources")->required();
    app.add_option("--output", output, "C++ source to write")->required();
    CLI11_PARSE(app, argc, argv);

    try {
        showdata::ShowData data = showdata::buildShowData(assets);
        std::string cpp = showdata::showDataCpp(data);
        std::filesystem::path temp = output;
        temp += ".tmp";
        {
            std::ofstream out(temp, std::ios::binary);
            out << cpp;
            if (!out) {
                std::cerr << "glimsa-showdata: cannot write " << temp.string() << "\n";
                return 1;
            }
        }
        std::filesystem::rename(temp, output);
    } catch (const showdata::SourceError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
