// Real-time pacing against a fake wall clock and a fake sound queue that plays exactly as fast
// as the fake clock runs.
#include <gtest/gtest.h>

#include <vector>

#include "host/pacing.hpp"

namespace {

// A sound device playing 44,100 frames a second of fake time; `stallNs` pauses the listener side
// (a host hiccup) before the next step.
class FakeDevice final : public host::WallClock, public host::AudioQueue {
  public:
    std::uint64_t nowNs() override { return now_; }
    void sleepUntilNs(std::uint64_t ns) override {
        if (ns > now_) {
            ++sleeps;
            advance(ns - now_);
        }
    }
    std::size_t queuedFrames() override { return queued_; }
    void enqueue(std::span<const std::int16_t> samples) override {
        queued_ += samples.size() / 2;
        maxQueued = std::max(maxQueued, queued_);
    }
    void advance(std::uint64_t ns) {
        now_ += ns;
        // Played frames: those whose time has come, counted from the device's own start.
        const std::uint64_t playedTotal = now_ * 44100 / 1'000'000'000;
        const std::uint64_t played = playedTotal - playedBefore_;
        playedBefore_ = playedTotal;
        queued_ = played >= queued_ ? 0 : queued_ - played;
    }
    std::size_t maxQueued = 0;
    unsigned sleeps = 0;

  private:
    std::uint64_t now_ = 0;
    std::uint64_t playedBefore_ = 0;
    std::size_t queued_ = 0;
};

// One 70.086 Hz frame of sound: 629 or 630 stereo frames.
std::vector<std::int16_t> frameOfSound(unsigned frame) {
    const std::uint64_t from = static_cast<std::uint64_t>(frame) * 44100 * 1796 / 125875;
    const std::uint64_t to = static_cast<std::uint64_t>(frame + 1) * 44100 * 1796 / 125875;
    return std::vector<std::int16_t>((to - from) * 2, 0);
}

std::uint64_t frameNs(unsigned frame) {
    return static_cast<std::uint64_t>(frame) * 1'000'000'000ull * 1796 / 125875;
}

TEST(AudioPacing, KeepsTheQueueWithinFortyMillisecondsAndNeverRunsDry) {
    FakeDevice device;
    host::Pacer pacer(device, &device, 60);
    // 70 seconds of show; the machine itself takes 1 ms of wall time per frame.
    for (unsigned frame = 0; frame < 4906; ++frame) {
        pacer.step(frameNs(frame + 1), frameOfSound(frame));
        EXPECT_LE(device.queuedFrames(), 1764u) << frame;
        device.advance(1'000'000);
    }
    EXPECT_EQ(pacer.stats().underruns, 0u);
    // The wall clock kept pace with the show: 70 s of sound took 70 s, give or take the queue.
    EXPECT_GE(device.nowNs(), 69'950'000'000u);
    EXPECT_LE(device.nowNs(), 70'010'000'000u);
}

TEST(AudioPacing, CountsAnUnderrunWhenTheHostFallsBehind) {
    FakeDevice device;
    host::Pacer pacer(device, &device, 0);
    for (unsigned frame = 0; frame < 100; ++frame) {
        pacer.step(frameNs(frame + 1), frameOfSound(frame));
        if (frame == 50) {
            device.advance(100'000'000);  // 100 ms stall: longer than the whole queue
        }
    }
    EXPECT_EQ(pacer.stats().underruns, 1u);
}

TEST(AudioPacing, TheFirstFillAndARestartAreNoUnderruns) {
    FakeDevice device;
    host::Pacer pacer(device, &device, 0);
    pacer.step(frameNs(1), frameOfSound(0));
    device.advance(500'000'000);  // e.g. the console prompt before the window
    pacer.restart();
    pacer.step(frameNs(2), frameOfSound(1));
    EXPECT_EQ(pacer.stats().underruns, 0u);
}

TEST(WallClockPacing, FollowsVirtualTimeAndResynchronisesAfterALongStall) {
    FakeDevice clock;
    host::Pacer pacer(clock, nullptr, 0);
    pacer.step(frameNs(1), {});
    const std::uint64_t start = clock.nowNs();
    for (unsigned frame = 2; frame <= 71; ++frame) {
        pacer.step(frameNs(frame), {});
    }
    // 70 frames later: exactly 70 frames of wall time.
    EXPECT_EQ(clock.nowNs() - start, frameNs(71) - frameNs(1));

    clock.advance(2'000'000'000);  // the host was stopped for 2 s
    pacer.step(frameNs(72), {});
    EXPECT_EQ(pacer.stats().resyncs, 1u);
    const std::uint64_t afterStall = clock.nowNs();
    pacer.step(frameNs(73), {});
    EXPECT_EQ(clock.nowNs() - afterStall, frameNs(73) - frameNs(72));
}

TEST(Presenting, SixtyHertzDisplayShowsSixtyOfSeventyFrames) {
    FakeDevice clock;
    host::Pacer pacer(clock, nullptr, 60);
    unsigned presented = 0;
    for (unsigned frame = 1; frame <= 701; ++frame) {
        pacer.step(frameNs(frame), {});
        presented += pacer.presentNow() ? 1 : 0;
    }
    // 700 frames of 70.086 Hz last 9.988 s: one frame for each of its 600 refreshes, and the
    // first.
    EXPECT_EQ(presented, 600u);
    EXPECT_EQ(pacer.stats().framesPresented, 600u);
}

TEST(Presenting, SeventyHertzOrUnknownRefreshShowsEveryFrame) {
    for (const unsigned refresh : {0u, 75u, 144u}) {
        FakeDevice clock;
        host::Pacer pacer(clock, nullptr, refresh);
        unsigned presented = 0;
        for (unsigned frame = 1; frame <= 700; ++frame) {
            pacer.step(frameNs(frame), {});
            presented += pacer.presentNow() ? 1 : 0;
        }
        EXPECT_EQ(presented, 700u) << refresh;
    }
}

}  // namespace
