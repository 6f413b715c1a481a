// glimsa-trace-names [FILE]: prints a port trace (from FILE, or standard input) with every port
// access named by its device, voice and register, e.g. "12.345 gf1 220 v0 ramp-control <- 03".
// Interrupt and service lines stay as they are. The trace file itself is never changed.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "machine/trace_names.hpp"

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && std::string(argv[1]) == "--help")) {
        std::fprintf(stderr, "usage: glimsa-trace-names [FILE]   (a trace from glimsa --trace)\n");
        return 2;
    }
    std::ifstream file;
    if (argc == 2) {
        file.open(argv[1], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "glimsa-trace-names: %s: cannot read this file\n", argv[1]);
            return 1;
        }
    }
    std::istream& in = argc == 2 ? static_cast<std::istream&>(file) : std::cin;
    machine::TraceDecoder decoder;
    std::string out;
    for (std::string line; std::getline(in, line);) {
        out = decoder.decode(line);
        out.push_back('\n');
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
