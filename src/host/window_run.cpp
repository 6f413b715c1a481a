#include "host/window_run.hpp"

#include <algorithm>
#include <cstdio>

#include "host/pc_keys.hpp"

namespace host {

namespace {

bool isGraphicsMode(std::uint8_t mode) {
    // BIOS modes 0-3 and 7 are text modes.
    return mode > 3 && mode != 7;
}

}  // namespace

WindowRun::WindowRun(Media& media, const WindowOptions& windowOptions, WallClock& clock)
    : media_(media), windowOptions_(windowOptions) {
    audio_ = media_.makeSoundDevice();
    if (!audio_->open()) {
        std::fprintf(stderr, "glimsa: no sound device (%s); the show runs without sound\n",
                     audio_->error().c_str());
    }
    pacer_ = std::make_unique<Pacer>(clock, audio_->isOpen() ? audio_.get() : nullptr, 0);
}

WindowRun::~WindowRun() {
    close();
}

void WindowRun::close() {
    window_.reset();
    if (audio_) {
        audio_->close();
    }
}

void WindowRun::onVideoMode(std::uint8_t mode) {
    if (!window_ && isGraphicsMode(mode)) {
        openWindow();
    }
}

void WindowRun::openWindow() {
    window_ = media_.makeWindow(windowOptions_);
    if (!window_->open()) {
        std::fprintf(stderr, "glimsa: cannot open the window (%s)\n", window_->error().c_str());
        window_.reset();
        return;
    }
    if (!window_->note().empty()) {
        std::fprintf(stderr, "glimsa: %s\n", window_->note().c_str());
    }
    pacer_->setRefreshHz(window_->refreshHz());
    // The time before the window (a console prompt, say) is not the show's.
    pacer_->restart();
}

void WindowRun::attach(machine::Machine& machine, RetraceTap& tap) {
    machine_ = &machine;
    machine.addVideoModeListener([this](std::uint8_t mode) { onVideoMode(mode); });
    tap.add(*this);
}

void WindowRun::onSound(std::span<const std::int16_t> block) {
    pacer_->step(machine_->nowNs(), block);
}

void WindowRun::onRetrace(std::uint64_t retrace, RetraceTap& tap) {
    for (const machine::Key& key : releaseNext_) {
        machine_->keyboard().release(key);
    }
    releaseNext_.clear();
    if (window_) {
        machine::Frame buffer = spareFrames_.empty() ? machine::Frame{} : takeSpareFrame();
        const machine::IndexedFrame& frame = tap.frame();
        if (buffer.stamp != frame.stamp) {
            frame.toRgb(buffer);
        }
        // The frame composed at retrace N is the one scanned out from the top of frame N - 1.
        const std::uint64_t displayNs =
            machine::vga_timing::lineStartNs((retrace - 1) * machine::vga_timing::kLinesPerFrame);
        pending_.push_back({displayNs, std::move(buffer)});
        // Never more than a few frames behind the sound (the queue holds at most 40 ms).
        while (pending_.size() > 8) {
            spareFrames_.push_back(std::move(pending_.front().frame));
            pending_.pop_front();
        }
    }
    pumpEvents();
    presentDueFrame();
    if (stopStatus_) {
        throw machine::HostStop{*stopStatus_};
    }
}

machine::Frame WindowRun::takeSpareFrame() {
    machine::Frame frame = std::move(spareFrames_.back());
    spareFrames_.pop_back();
    return frame;
}

void WindowRun::presentDueFrame() {
    if (!window_ || pending_.empty()) {
        return;
    }
    std::size_t due = pending_.size();  // index of the newest frame due, or size() for none
    if (audio_ && audio_->isOpen()) {
        // How far behind the machine the listener is: what waits in the queue, plus the
        // resampler's lead. The device takes the queue in blocks, so the figure is smoothed;
        // otherwise two frames would fall due at one retrace and none at the next.
        const std::uint64_t behindFrames = audio_->queuedFrames() + machine_->audioLatencyFrames();
        const std::uint64_t behindNs =
            behindFrames * machine::kNsPerSecond / machine::Machine::kAudioRateHz;
        smoothedBehindNs_ =
            smoothedBehindNs_ == 0 ? behindNs : (smoothedBehindNs_ * 15 + behindNs) / 16;
        const std::uint64_t now = machine_->nowNs();
        const std::uint64_t playingNs = now > smoothedBehindNs_ ? now - smoothedBehindNs_ : 0;
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            if (pending_[i].displayNs <= playingNs) {
                due = i;
            }
        }
    } else {
        due = pending_.size() - 1;
    }
    if (due == pending_.size()) {
        return;
    }
    if (pacer_->presentNow()) {
        window_->present(pending_[due].frame);
        ++framesPresented_;
    }
    for (std::size_t i = 0; i <= due; ++i) {
        spareFrames_.push_back(std::move(pending_.front().frame));
        pending_.pop_front();
    }
}

void WindowRun::pumpEvents() {
    std::vector<int> pressedNow;
    WindowEvent event;
    while (media_.pollEvent(event)) {
        switch (event.kind) {
            case WindowEvent::Kind::Quit:
                stopStatus_ = 0;
                break;
            case WindowEvent::Kind::KeyDown: {
                const MappedKey& mapped = event.mapped;
                if (mapped.role == KeyRole::ToggleFullscreen) {
                    if (!event.repeat && window_) {
                        window_->toggleFullscreen();
                        pacer_->setRefreshHz(window_->refreshHz());
                    }
                } else if (mapped.role == KeyRole::Interrupt) {
                    stopStatus_ = kSignalStatus;
                } else if (mapped.role == KeyRole::Machine) {
                    machine_->keyboard().press(mapped.key);
                    pressedNow.push_back(event.scancode);
                    const bool known =
                        std::any_of(held_.begin(), held_.end(),
                                    [&](const auto& held) { return held.first == event.scancode; });
                    if (!known) {
                        held_.emplace_back(event.scancode, mapped.key);
                    }
                }
                break;
            }
            case WindowEvent::Kind::KeyUp: {
                const int scancode = event.scancode;
                const auto held = std::find_if(held_.begin(), held_.end(), [&](const auto& entry) {
                    return entry.first == scancode;
                });
                if (held == held_.end()) {
                    break;  // a front-end key, or one pressed before the window had the focus
                }
                // A key pressed and released between two retraces stays down until the next
                // one, so that a program polling port 60h once a frame still sees it.
                if (std::find(pressedNow.begin(), pressedNow.end(), scancode) != pressedNow.end()) {
                    releaseNext_.push_back(held->second);
                } else {
                    machine_->keyboard().release(held->second);
                }
                held_.erase(held);
                break;
            }
        }
    }
}

}  // namespace host
