// The show in real time: a window opened when the program first sets a graphics mode, the
// sound device paced as the master clock, and the host keyboard fed to the emulated one. Stops
// the run when the window is closed (status 0) or the interrupt key is pressed in it (status
// 130).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "host/media.hpp"
#include "host/pacing.hpp"
#include "host/retrace_tap.hpp"
#include "machine/machine.hpp"

namespace host {

// The status a run ends with when the interrupt key in the window stopped it, as for Ctrl+C.
inline constexpr int kSignalStatus = 130;

class WindowRun final : public TapConsumer {
  public:
    // Opens the sound device (the show runs without sound when there is none) and the pacing;
    // the window waits for the first graphics mode.
    WindowRun(Media& media, const WindowOptions& windowOptions, WallClock& clock);
    ~WindowRun();
    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

    // Takes the machine's retraces, video-mode sets and keyboard, and the tap's sound and frames.
    void attach(machine::Machine& machine, RetraceTap& tap);

    // The sound is queued for the device and paced: the machine waits while it is ahead.
    Sound sound() const override { return Sound::emulationThread; }
    void onSound(std::span<const std::int16_t> block) override;
    // At a retrace, once its sound is queued: the keys pressed and released since the last one
    // go up, the frame is queued for its sound, the window's events handled and the frame due
    // shown. Throws machine::HostStop when the window was closed or the interrupt key pressed.
    void onRetrace(std::uint64_t retrace, RetraceTap& tap) override;
    // Closes the window and the sound device.
    void close();

    std::uint64_t framesPresented() const { return framesPresented_; }
    std::uint64_t underruns() const { return pacer_->stats().underruns; }

  private:
    // A video-mode set: the first graphics mode opens the window.
    void onVideoMode(std::uint8_t mode);
    void pumpEvents();
    void openWindow();
    void presentDueFrame();
    machine::Frame takeSpareFrame();

    Media& media_;
    WindowOptions windowOptions_;
    machine::Machine* machine_ = nullptr;
    std::unique_ptr<Window> window_;
    std::unique_ptr<SoundDevice> audio_;
    std::unique_ptr<Pacer> pacer_;
    std::uint64_t smoothedBehindNs_ = 0;

    // Frames waiting for their sound to be heard: a picture is shown when the device plays the
    // audio of its time, not when the machine (running ahead) composed it.
    struct PendingFrame {
        std::uint64_t displayNs;
        machine::Frame frame;
    };
    std::deque<PendingFrame> pending_;
    std::vector<machine::Frame> spareFrames_;  // buffers of presented frames, for reuse

    std::vector<machine::Key> releaseNext_;           // released at the next retrace
    std::vector<std::pair<int, machine::Key>> held_;  // by scan code
    std::optional<int> stopStatus_;

    std::uint64_t framesPresented_ = 0;
};

}  // namespace host
