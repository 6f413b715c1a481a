// Every picture of the whole show with the card, as a digest against a golden file: frame N is
// composed at the start of retrace N + 1, the last one when the program has ended, as the frame
// captures take them.
#include <gtest/gtest.h>

#include "host/builtin_module.hpp"
#include "program/startup/run_sequence.hpp"
#include "show_run.hpp"
#include "support/frame_digest.hpp"
#include "support/golden.hpp"
#include "support/program_run.hpp"

namespace {

using namespace showtest;

machine::MachineConfig showConfig() {
    machine::MachineConfig config = testsupport::testConfig();
    config.dos.builtinModule = host::builtinModule();
    return config;
}

TEST(ShowPictures, EveryFrameMatchesTheRecordedDigest) {
    machine::Machine m(showConfig());
    testsupport::FrameDigest digest;
    machine::Frame frame;
    m.addRetraceListener([&](std::uint64_t retrace) {
        if (retrace >= 2) {
            m.vga().composeFrame(frame);
            digest.add(retrace - 1, frame.pixels);
        }
    });
    EXPECT_EQ(m.run(startup::glimsaMain), 0);
    const std::uint64_t last = m.vga().state().retraces;
    EXPECT_EQ(last, kShowFrames);
    m.vga().composeFrame(frame);
    digest.add(last, frame.pixels);
    EXPECT_GOLDEN("show_pictures.txt", digest.text());
}

}  // namespace
