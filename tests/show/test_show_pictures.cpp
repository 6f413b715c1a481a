// Every picture of the whole show with the card, as a digest against a golden file: frame N is
// composed at the start of retrace N + 1, the last one when the program has ended, as the frame
// captures take them. The colour-number pictures and the pictures composed only on a change of
// the VGA's picture stamp must be the same pictures.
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

struct Pictures {
    testsupport::FrameDigest digest;
    machine::Frame full;         // composed in full every frame
    machine::Frame previous;     // the frame before
    machine::IndexedFrame kept;  // composed only when the stamp changed
    machine::Frame fromKept;
    std::uint64_t recomposed = 0;  // frames `kept` was composed for
    std::uint64_t unchanged = 0;   // frames equal to the one before

    void take(const machine::Vga& vga, std::uint64_t frame) {
        const machine::PictureStamp before = kept.stamp;
        vga.composeFrame(full);
        digest.add(frame, full.pixels);
        recomposed += vga.refreshFrame(kept) ? 1 : 0;
        kept.toRgb(fromKept);
        ASSERT_EQ(fromKept.pixels, full.pixels) << "frame " << frame;
        if (frame > 1 && kept.stamp == before) {
            // An unchanged stamp is a promise that the picture has not changed.
            ASSERT_EQ(full.pixels, previous.pixels) << "frame " << frame;
        }
        unchanged += frame > 1 && full.pixels == previous.pixels ? 1 : 0;
        std::swap(previous, full);
    }
};

TEST(ShowPictures, EveryFrameMatchesTheRecordedDigestAlsoWhenComposedOnlyOnAChange) {
    machine::Machine m(showConfig());
    Pictures pictures;
    m.addRetraceListener([&](std::uint64_t retrace) {
        if (retrace >= 2) {
            pictures.take(m.vga(), retrace - 1);
        }
    });
    EXPECT_EQ(m.run(startup::glimsaMain), 0);
    const std::uint64_t last = m.vga().state().retraces;
    EXPECT_EQ(last, kShowFrames);
    pictures.take(m.vga(), last);
    EXPECT_GOLDEN("show_pictures.txt", pictures.digest.text());
    // The stamp sees nearly every frame that repeats the one before (2,307 of the show's frames
    // do): the captures skip composing and encoding those.
    EXPECT_GT(pictures.unchanged, kShowFrames / 3);
    EXPECT_GE(kShowFrames - pictures.recomposed, pictures.unchanged * 95 / 100);
}

}  // namespace
