/*
 * Ties the devices to one virtual clock and runs program code against them on the calling thread.
 * Time moves in advanceTo, which jumps from one device event to the next and lets pending
 * interrupts call their handlers after each; idle, and through it a repeated poll read in in8, end
 * up there too. Audio takes are measured against the same clock. dosExit leaves the program by an
 * exception, which run turns into the exit status.
 */
#include "machine/machine.hpp"

#include <cstdio>
#include <stdexcept>

namespace machine {

thread_local constinit Machine* detail::currentMachine = nullptr;

void detail::usedOutsideRun() {
    throw std::logic_error("the PC interface was used outside Machine::run");
}

namespace {
using detail::currentMachine;

// Must stay a power of two: memory accesses wrap by masking with this value less one.
constexpr std::uint32_t kMemoryBytes = 1u << 20;
// A0000h..BFFFFh belong to the VGA, which decodes the part its memory map select enables.
constexpr std::uint32_t kVideoWindow = ::vga::kWindowStart;
constexpr std::uint32_t kVideoWindowEnd = ::vga::kWindowEnd;
}  // namespace

// config_ is declared first in the class, so config_.dos reads the stored configuration after the
// parameter has been moved from. clock_ and pic_ are likewise built before the devices that take
// them.
Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      bus_(clock_, trace_),
      pit_(std::make_unique<Pit>(clock_, pic_)),
      vga_(std::make_unique<Vga>(clock_)),
      dos_(config_.dos),
      ram_(kMemoryBytes) {
    bus_.attach(pic_);
    bus_.attach(*pit_);
    bus_.attach(keyboard_);
    bus_.attach(*vga_);
    if (config_.gf1) {
        gf1_ = std::make_unique<Gf1>(clock_, *config_.gf1);
        bus_.attach(*gf1_);
    }
    // Time order at equal times: the retrace edge first, then keys scheduled for it, then the
    // timer.
    addTimedDevice(*vga_);
    addTimedDevice(keyboard_);
    addTimedDevice(*pit_);
    // The list is read at each retrace, so listeners added after construction are called too.
    // Capturing this is sound because a Machine can be neither copied nor moved.
    vga_->onRetrace([this](std::uint64_t retrace) {
        for (const auto& listener : retraceListeners_) {
            listener(retrace);
        }
    });

    installBiosVectors();
}

Machine::~Machine() {
    trace_.flush();
}

int Machine::run(const std::function<void()>& code) {
    // Remembering the outer machine lets a run of another machine nest inside this one; Restore
    // puts it back on every way out, including exceptions not caught below.
    previous_ = currentMachine;
    currentMachine = this;
    struct Restore {
        Machine* self;
        ~Restore() { currentMachine = self->previous_; }
    } restore{this};
    try {
        code();
    } catch (const ProgramExit& exit) {
        exitStatus_ = exit.status;
    } catch (const HostStop& stop) {
        // A host stop returns its own status and leaves exitStatus_ alone, so it does not make
        // hasExited() true.
        trace_.flush();
        return stop.status;
    }
    trace_.flush();
    return exitStatus_.value_or(0);
}

// --- Time ----------------------------------------------------------------------------------------

void Machine::advanceTo(std::uint64_t ns) {
    for (;;) {
        TimedDevice* next = nullptr;
        std::uint64_t at = kNever;
        for (TimedDevice* device : timed_) {
            const std::uint64_t t = device->nextEventNs();
            // The strict comparison keeps the device registered first when times are equal, which
            // is what makes the registration order in the constructor count.
            if (t < at) {
                at = t;
                next = device;
            }
        }
        if (next == nullptr || at > ns) {
            break;
        }
        // An event that is already overdue runs at the current time; the clock never goes back.
        if (at > clock_.nowNs) {
            clock_.nowNs = at;
        }
        next->runEvent(clock_.nowNs);
        // Handlers run before the next event is chosen. They may reprogram a device or move the
        // clock themselves, so the loop asks all devices again each time round.
        deliverInterrupts();
    }
    // A handler may have taken the clock past ns already, in which case it stays there.
    if (ns > clock_.nowNs) {
        clock_.nowNs = ns;
    }
}

void Machine::idle() {
    std::uint64_t at = kNever;
    for (TimedDevice* device : timed_) {
        at = std::min(at, device->nextEventNs());
    }
    // With no event ahead the clock stands still. An overdue event is raised to the current time,
    // so advanceTo still runs it, along with whatever else is due by then.
    if (at != kNever) {
        advanceTo(std::max(at, clock_.nowNs));
    }
}

void Machine::addRetraceListener(std::function<void(std::uint64_t)> listener) {
    retraceListeners_.push_back(std::move(listener));
}

void Machine::claimAudio(AudioTaker taker) {
    // The first taker is fixed for the life of the machine; the same one may claim again.
    if (audioTaker_ != AudioTaker::none && audioTaker_ != taker) {
        throw std::logic_error("the machine's sound is taken in two ways");
    }
    audioTaker_ = taker;
}

Machine::CardAudio Machine::takeCardAudio() {
    claimAudio(AudioTaker::elsewhere);
    // Frames are counted from time zero and the earlier total subtracted, so rounding never builds
    // up. Takes at every millisecond give 44 frames at first, but the tenth gives 441 - 396 = 45.
    const std::uint64_t until = scaleFloor(clock_.nowNs, kAudioRateHz, kNsPerSecond);
    CardAudio audio;
    audio.hostFrames = static_cast<std::size_t>(until - audioFramesTaken_);
    if (gf1_ && gf1_->config().renderAudio) {
        gf1_->catchUp();
        audio.runs = gf1_->takeOutput();
    }
    audioFramesTaken_ = until;
    return audio;
}

void Machine::discardAudio() {
    claimAudio(AudioTaker::nobody);
    if (gf1_) {
        gf1_->discardOutput();
    }
}

std::size_t Machine::takeAudio(std::vector<std::int16_t>& out) {
    claimAudio(AudioTaker::here);
    // Up to the current time; silence without a card or with its voice engine off.
    const std::uint64_t until = scaleFloor(clock_.nowNs, kAudioRateHz, kNsPerSecond);
    const std::size_t frames = static_cast<std::size_t>(until - audioFramesTaken_);
    if (gf1_ && gf1_->config().renderAudio) {
        gf1_->takeHostAudio(out, frames);
    } else {
        // Two zero samples a frame, left and right.
        out.insert(out.end(), frames * 2, 0);
    }
    audioFramesTaken_ = until;
    return frames;
}

std::size_t Machine::drainAudio(std::vector<std::int16_t>& out) {
    claimAudio(AudioTaker::here);
    return gf1_ && gf1_->config().renderAudio ? gf1_->drainHostAudio(out) : 0;
}

// --- Interrupts ----------------------------------------------------------------------------------

void Machine::setInterruptFlag(bool enabled) {
    interruptFlag_ = enabled;
    // Requests that came in while the flag was off are served before this call returns.
    if (enabled) {
        deliverInterrupts();
    }
}

void Machine::deliverInterrupts() {
    while (interruptFlag_) {
        const std::optional<unsigned> irq = pic_.pending();
        if (!irq) {
            return;
        }
        // Acknowledging first marks the IRQ as in service, so pending() holds back it and lower
        // priorities until the handler sends its end of interrupt. Otherwise this loop would
        // deliver the same request again.
        pic_.acknowledge(*irq);
        trace_.interrupt(clock_.nowNs, *irq);
        // The processor enters the handler with interrupts disabled and IRET restores the flag.
        interruptFlag_ = false;
        // With the vector base at 08h, IRQ 0 calls the handler on vector 08h and IRQ 1 the one on
        // 09h.
        callCode(readVector(static_cast<std::uint8_t>(pic_.state().vectorBase + *irq)));
        interruptFlag_ = true;
    }
}

// --- Memory --------------------------------------------------------------------------------------

std::uint8_t Machine::readMemory(std::uint32_t linear) const {
    // Addresses wrap at 1 MB as on a PC with 20 address lines: 100010h becomes 00010h.
    linear &= kMemoryBytes - 1;
    if (linear >= kVideoWindow && linear < kVideoWindowEnd) {
        return vga_->cpuRead(linear);
    }
    return ram_[linear];
}

void Machine::writeMemory(std::uint32_t linear, std::uint8_t value) {
    linear &= kMemoryBytes - 1;
    if (linear >= kVideoWindow && linear < kVideoWindowEnd) {
        vga_->cpuWrite(linear, value);
        return;
    }
    ram_[linear] = value;
}

// --- Ports ---------------------------------------------------------------------------------------

std::uint8_t Machine::in8(std::uint16_t port) {
    if (!bus_.isPolledPort(port)) {
        pollPending_ = false;
        return bus_.in8(port);
    }
    // A poll read that follows another with nothing in between is a wait loop going round: the
    // port cannot change before the next event, so the clock moves straight there first. The
    // read that sees the change thus happens at the exact time of the change.
    if (pollPending_) {
        idle();
    }
    const std::uint8_t value = bus_.in8(port);
    // Set after the read, since a handler run by idle() may have used a port and cleared it.
    pollPending_ = true;
    return value;
}

std::uint16_t Machine::in16(std::uint16_t port) {
    pollPending_ = false;
    return bus_.in16(port);
}

void Machine::out8(std::uint16_t port, std::uint8_t value) {
    pollPending_ = false;
    bus_.out8(port, value);
}

void Machine::out16(std::uint16_t port, std::uint16_t value) {
    pollPending_ = false;
    bus_.out16(port, value);
}

// --- DOS services --------------------------------------------------------------------------------

void Machine::print(std::string_view text) {
    // The full text is kept for consoleText() wherever the output goes.
    console_.append(text);
    if (config_.console) {
        config_.console(text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
}

std::uint8_t Machine::dosPrint(const char* text) {
    trace_.service(clock_.nowNs, 0x21, 0x0900);
    std::string_view all(text);
    // Without a '$' find returns npos, and substr then yields the whole string.
    print(all.substr(0, all.find('$')));
    return 0x24;  // DOS leaves the terminator in AL
}

void Machine::dosExit(std::uint8_t status) {
    trace_.service(clock_.nowNs, 0x21, static_cast<std::uint16_t>(0x4C00 | status));
    throw ProgramExit{status};
}

DosCallResult Machine::dosService(std::uint8_t function, std::uint8_t al,
                                  const std::function<DosCallResult()>& call) {
    // A DOS call between two poll reads means the program is not just waiting, so the next read
    // must not skip time.
    pollPending_ = false;
    trace_.service(clock_.nowNs, 0x21, static_cast<std::uint16_t>(function << 8 | al));
    return call();
}

}  // namespace machine
