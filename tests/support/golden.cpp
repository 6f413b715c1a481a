/*
 * Compares a test's output with a recorded file under tests/golden and returns an empty string for
 * a match, or a message that shows the first difference. compareWithGolden first checks for record
 * mode, which writes the output and compares nothing, then compares the exact contents. Only when
 * these differ does it look for the place: .trace files go to compareTraceTexts, which decodes
 * both sides first, and other files are walked line by line.
 */
#include "support/golden.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "machine/trace_names.hpp"

namespace testsupport {

namespace {

// The path starts at the source folder set at build time, so the working directory does not matter
// and recording writes into the source tree.
std::filesystem::path goldenPath(std::string_view name) {
    return std::filesystem::path(GLIMSA_SOURCE_DIR) / "tests" / "golden" / std::string(name);
}

// Only the exact value 1 turns recording on; an unset variable, 0 or an empty string all leave the
// comparison running.
bool updating() {
    const char* value = std::getenv("GLIMSA_UPDATE_GOLDEN");
    return value != nullptr && std::string_view(value) == "1";
}

// A final newline adds no extra line: "a\nb" and "a\nb\n" both give two lines, so texts that
// differ only there come out equal here.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::string compareWithGolden(std::string_view name, std::string_view actual) {
    const std::filesystem::path path = goldenPath(name);
    // This comes before the file is opened, so a golden file that does not exist yet can be
    // recorded. The empty result lets the test pass.
    if (updating()) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << actual;
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "golden file " + path.string() +
               " is missing; run the test with GLIMSA_UPDATE_GOLDEN=1 to record it";
    }
    std::stringstream expectedStream;
    expectedStream << in.rdbuf();
    const std::string expected = expectedStream.str();
    if (expected == actual) {
        return {};
    }
    if (path.extension() == ".trace") {
        return compareTraceTexts(name, expected, std::string(actual));
    }
    std::istringstream want(expected);
    std::istringstream got{std::string(actual)};
    std::string wantLine;
    std::string gotLine;
    // Both sides advance together, and a side that ends early counts as a difference at that line.
    for (int line = 1;; ++line) {
        const bool haveWant = static_cast<bool>(std::getline(want, wantLine));
        const bool haveGot = static_cast<bool>(std::getline(got, gotLine));
        if (!haveWant && !haveGot) {
            break;
        }
        if (!haveWant || !haveGot || wantLine != gotLine) {
            return std::string(name) + " differs first at line " + std::to_string(line) +
                   "\n  golden: " + (haveWant ? wantLine : "<end of file>") +
                   "\n  actual: " + (haveGot ? gotLine : "<end of output>");
        }
    }
    return std::string(name) + " differs (line endings or a final newline)";
}

// Port traces are compared as decoded lines; the first difference is reported by the interrupt
// it follows, with the device, voice and register on both sides.
std::string compareTraceTexts(std::string_view name, const std::string& expected,
                              const std::string& actual) {
    if (expected == actual) {
        return {};
    }
    const std::vector<std::string> want = linesOf(machine::decodeTrace(expected));
    const std::vector<std::string> got = linesOf(machine::decodeTrace(actual));
    unsigned interrupts = 0;
    std::string lastInterrupt = "before the first interrupt";
    for (std::size_t i = 0;; ++i) {
        const bool haveWant = i < want.size();
        const bool haveGot = i < got.size();
        if (!haveWant && !haveGot) {
            return std::string(name) + " differs (line endings or a final newline)";
        }
        if (!haveWant || !haveGot || want[i] != got[i]) {
            return std::string(name) + " differs first " + lastInterrupt +
                   "\n  golden: " + (haveWant ? want[i] : "<end of file>") +
                   "\n  actual: " + (haveGot ? got[i] : "<end of output>");
        }
        // This line was equal on both sides, so the golden one can name the interrupt for both.
        // The two patterns accept it with or without text before "irq".
        if (want[i].rfind("irq ", 0) == 0 || want[i].find(" irq ") != std::string::npos) {
            ++interrupts;
            lastInterrupt = "after interrupt " + std::to_string(interrupts) + " (" + want[i] + ")";
        }
    }
}

}  // namespace testsupport
