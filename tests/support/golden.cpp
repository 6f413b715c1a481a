#include "support/golden.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

std::filesystem::path goldenPath(std::string_view name) {
    return std::filesystem::path(GLIMSA_SOURCE_DIR) / "tests" / "golden" / std::string(name);
}

bool updating() {
    const char* value = std::getenv("GLIMSA_UPDATE_GOLDEN");
    return value != nullptr && std::string_view(value) == "1";
}

}  // namespace

std::string compareWithGolden(std::string_view name, std::string_view actual) {
    const std::filesystem::path path = goldenPath(name);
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
    std::istringstream want(expected);
    std::istringstream got{std::string(actual)};
    std::string wantLine;
    std::string gotLine;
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

}  // namespace testsupport
