// The host's memory: a module file is not held in memory whole, so a gigabyte of it plays under
// a memory limit far below its size; and whatever escapes a command's run, running out of memory
// included, ends it with one line and status 1, never an abort.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "host/last_resort.hpp"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro, Clang through __has_feature. The feature test sits in
// a nested #if because a preprocessor that lacks __has_feature could not parse the call in the
// same condition.
#define GLIMSA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLIMSA_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

namespace fs = std::filesystem;

TEST(HostMemory, WhatEscapesARunIsOneLineAndStatusOne) {
    struct Case {
        const char* what;
        void (*raise)();
        const char* line;
    };
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "glimsa: out of host memory\n"},
        {"a library's failure", [] { throw std::runtime_error("resampler: broken"); },
         "glimsa: resampler: broken\n"},
        {"anything else", [] { throw 7; }, "glimsa: an unexpected failure\n"},
    };
    for (const Case& c : cases) {
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        int status = 0;
        try {
            c.raise();
        } catch (...) {
            // The exception is not passed along, so the call has to stay inside the handler, where
            // it is still the current exception. The int case shows that a type outside
            // std::exception is caught as well.
            status = host::reportEscapedFailure("glimsa", out);
        }
        EXPECT_EQ(status, 1) << c.what;
        // The stream was just written, and C requires a repositioning before the same stream is
        // read.
        std::rewind(out);
        char text[128] = {};
        // Up to 127 bytes are read and compared by length, so a second line after the expected one
        // fails the test too.
        const std::size_t got = std::fread(text, 1, sizeof text - 1, out);
        std::fclose(out);
        EXPECT_EQ(std::string(text, got), c.line) << c.what;
    }
}

TEST(HostMemory, AGigabyteModulePlaysUnderAMemoryLimitBelowItsSize) {
#ifdef GLIMSA_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#else
    const fs::path dir = fs::temp_directory_path() / ("glimsa-memory-" + std::to_string(getpid()));
    // A process id can come round again, so a folder left by an earlier run is cleared first.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path module = dir / "large.mod";
    // resize_file works only on an existing file, hence the empty one made here.
    std::FILE* file = std::fopen(module.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    fs::resize_file(module, std::uint64_t{1} << 30);  // sparse: no disk space taken
    const std::string out = (dir / "out.txt").string();
    // 600 << 20 is 629,145,600 bytes against the module's 1,073,741,824. The limit is on address
    // space, so mapping the whole file would break it just as reading it whole would.
    const std::string limit = "--as=" + std::to_string(600u << 20);
    const std::vector<std::vector<std::string> > runs = {
        {"prlimit", limit, GLIMSA_BINARY_DIR "/glimsa-play", module.string(), "--headless",
         "--seconds", "0.5"},
        {"prlimit", limit, GLIMSA_BINARY_DIR "/glimsa", "--headless", "--module", module.string()},
    };
    for (const auto& argv : runs) {
        // Elements 0 and 1 are prlimit and its limit, so element 2 names the program that failed.
        EXPECT_EQ(hosttest::runToEnd(argv, {}, out), 0) << argv[2];
        const std::string text = hosttest::readText(out);
        EXPECT_EQ(text.find("terminate"), std::string::npos) << text;
        EXPECT_EQ(text.find("out of host memory"), std::string::npos) << text;
    }
    fs::remove_all(dir);
#endif
}

}  // namespace
