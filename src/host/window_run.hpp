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
#include "machine/machine.hpp"

namespace host {

// The status a run ends with when the interrupt key in the window stopped it, as for Ctrl+C.
inline constexpr int kSignalStatus = 130;

class WindowRun {
  public:
    // Opens the sound device (the show runs without sound when there is none) and the pacing;
    // the window waits for the first graphics mode.
    WindowRun(Media& media, const WindowOptions& windowOptions, WallClock& clock);
    ~WindowRun();
    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

    void attach(machine::Machine& machine) { machine_ = &machine; }
    // A video-mode set: the first graphics mode opens the window.
    void onVideoMode(std::uint8_t mode);
    // At the start of a retrace: the keys pressed and released since the last one go up.
    void releaseKeys();
    // At a retrace, once the sound of the frame is taken: the frame is queued for its sound,
    // the sound paced, the window's events handled and the frame due shown. `videoFrame` is the
    // picture the video capture composed at this retrace, or null when there is no capture.
    // Throws machine::HostStop when the window was closed or the interrupt key pressed.
    void onRetrace(std::uint64_t retrace, std::span<const std::int16_t> samples,
                   const machine::IndexedFrame* videoFrame);
    // Closes the window and the sound device.
    void close();

    std::uint64_t framesPresented() const { return framesPresented_; }
    std::uint64_t underruns() const { return pacer_->stats().underruns; }

  private:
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
