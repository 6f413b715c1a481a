// A port trace as tests write their expectations: each line by name (machine/trace_names.hpp),
// without its time stamp and without the device and base of the card under test, e.g.
// "select v0", "select ramp-control", "v0 ramp-control <- 03", "mix-control -> ff". Lines of other
// devices, or of the card at another base, keep their device: "pic command <- 20".
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "machine/trace_names.hpp"

namespace testsupport {

enum class ReadValues { keep, drop };

// `cardPrefix` is stripped where a line starts with it; with ReadValues::drop a read keeps only
// its register ("mix-control ->"), for sequences that do not depend on what the card answers.
inline std::vector<std::string> namedLines(const std::string& trace,
                                           ReadValues reads = ReadValues::keep,
                                           const std::string& cardPrefix = "gf1 220 ") {
    machine::TraceDecoder decoder;
    std::vector<std::string> out;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        // Trace lines begin with their time stamp; the decoder takes them with or without it.
        const bool timed = !line.empty() && line[0] >= '0' && line[0] <= '9';
        if (timed) {
            const std::size_t space = line.find(' ');
            line = space == std::string::npos ? std::string() : line.substr(space + 1);
        }
        std::string name = decoder.decode(line);
        if (name.rfind(cardPrefix, 0) == 0) {
            name.erase(0, cardPrefix.size());
        }
        const std::size_t arrow = name.find(" -> ");
        if (reads == ReadValues::drop && arrow != std::string::npos) {
            name.erase(arrow + 3);
        }
        out.push_back(name);
    }
    return out;
}

}  // namespace testsupport
