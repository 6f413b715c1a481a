// The emulated PC: one virtual clock, the I/O bus with its devices, conventional memory with
// the interrupt vector table, the interrupt flag, and the DOS and BIOS services. It runs the
// program's code on the host thread: the program calls the PC interface, and wherever it waits
// (a retrace poll, a key wait) the machine moves virtual time on, delivering timer interrupts to
// the handler on vector 8 at their exact times.
//
// Units: machine.cpp (construction, the run, time and interrupt delivery, memory, ports, the
// audio takes, the DOS dispatch and the console), interrupt_vectors.cpp (the vector table and the
// routines behind it) and bios_services.cpp (interrupts 08h, 10h and 16h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/bus.hpp"
#include "machine/clock.hpp"
#include "machine/dos_services.hpp"
#include "machine/gf1.hpp"
#include "machine/host_audio_rate.hpp"
#include "machine/keyboard.hpp"
#include "machine/pic.hpp"
#include "machine/pit.hpp"
#include "machine/timed_device.hpp"
#include "machine/trace.hpp"
#include "machine/vga.hpp"
#include "machine/zeroed_memory.hpp"

namespace machine {

struct MachineConfig {
    // The Ultrasound, or none.
    std::optional<Gf1Config> gf1 = Gf1Config{};
    DosConfig dos;
    // Console output of the DOS print service, byte for byte. Unset: the host's standard output.
    std::function<void(std::string_view)> console;
    // A key from the host (terminal or pipe) for the BIOS key wait when no key is buffered or
    // scheduled; nullopt means the input has ended.
    std::function<std::optional<std::uint8_t>()> hostKey;
};

// Thrown through the program's frames by the DOS terminate service; caught by Machine::run.
struct ProgramExit {
    std::uint8_t status;
};

// Thrown by a front end (from a retrace listener) to end the run at once: the window was closed
// or a signal arrived. Machine::run returns `status`.
struct HostStop {
    int status;
};

// A far address in the BIOS segment holding an interrupt handler of the machine itself.
inline constexpr std::uint16_t kBiosSegment = 0xF000;
inline constexpr std::uint16_t kBiosTimerHandlerOffset = 0xFEA5;
inline constexpr std::uint16_t kBiosIretOffset = 0xFF53;

class Machine;
namespace detail {
// The machine running on this thread: every call of the PC interface looks it up, so the look-up
// is inline and the variable needs no initialisation guard.
extern thread_local constinit Machine* currentMachine;
[[noreturn]] void usedOutsideRun();
}  // namespace detail

class Machine {
  public:
    explicit Machine(MachineConfig config);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Runs code that uses the PC interface (the program's entry point, or a front end's
    // sequence of program calls) with this machine as the PC. Returns the DOS exit status, or
    // 0 when the code returns without terminating.
    int run(const std::function<void()>& code);
    // The machine the PC interface currently talks to (only inside run()).
    static Machine& current() {
        if (detail::currentMachine == nullptr) {
            detail::usedOutsideRun();
        }
        return *detail::currentMachine;
    }
    bool hasExited() const { return exitStatus_.has_value(); }

    // Virtual time.
    std::uint64_t nowNs() const { return clock_.nowNs; }
    const Clock& clock() const { return clock_; }
    // Runs every event up to `ns` (interrupts included) and leaves the clock there.
    void advanceTo(std::uint64_t ns);
    // Moves the clock to the next event of any device and runs it.
    void idle();
    void addTimedDevice(TimedDevice& device) { timed_.push_back(&device); }

    // Devices.
    Bus& bus() { return bus_; }
    Trace& trace() { return trace_; }
    Gf1* gf1() { return gf1_.get(); }
    Vga& vga() { return *vga_; }
    Keyboard& keyboard() { return keyboard_; }
    Pic& pic() { return pic_; }
    Pit& pit() { return *pit_; }
    Dos& dos() { return dos_; }
    // Called at the start of every vertical retrace with its number (1, 2, ...). Frame N - 1 is
    // complete then (Vga::composeFrame). Listeners run in the order they were added.
    void addRetraceListener(std::function<void(std::uint64_t)> listener);
    // Called after every BIOS video mode set (interrupt 10h, function 00h) with the mode.
    void addVideoModeListener(std::function<void(std::uint8_t)> listener);

    // The card's output resampled to 44,100 Hz stereo, interleaved left/right, from the last
    // take up to the current time (silence without a card). Appends to `out`; returns frames.
    // The stream runs audioLatencyFrames() behind the card (the resampler's look-ahead).
    std::size_t takeAudio(std::vector<std::int16_t>& out);
    // At the end of a run: the card output still inside the resampler (audioLatencyFrames() of
    // it, give or take one), appended to `out`. Returns frames.
    std::size_t drainAudio(std::vector<std::int16_t>& out);
    unsigned audioLatencyFrames() const {
        return gf1_ && gf1_->config().renderAudio ? gf1_->hostLatencyFrames() : 0;
    }
    static constexpr unsigned kAudioRateHz = kHostAudioRateHz;
    // The same sound for a taker that resamples it elsewhere (host::AudioWorker, on a thread of
    // its own): the card-rate output from the last take up to the current time, and how many
    // 44,100 Hz frames takeAudio would hand out for it. Feeding every run to a Gf1HostAudio of
    // the card's rate and then taking that many frames gives what takeAudio gives. A run takes
    // its sound one way or the other; taking it both ways is an error (std::logic_error).
    struct CardAudio {
        std::vector<Gf1OutputRun> runs;
        std::size_t hostFrames = 0;
    };
    CardAudio takeCardAudio();
    // The rate of the card's output runs, for the Gf1HostAudio that takes them; nullopt when there
    // is no card output (no card, or its voice engine off): the host frames are silence.
    std::optional<Gf1OutputRate> cardOutputRate() const {
        if (gf1_ && gf1_->config().renderAudio) {
            return gf1_->config().outputRate;
        }
        return std::nullopt;
    }
    // No one takes the sound in this run: the card goes on stepping its voices (the program
    // reads their positions and interrupts) but keeps none of the output.
    void discardAudio();

    // Everything the program printed so far.
    const std::string& consoleText() const { return console_; }

    // Conventional memory (1 MB). The window at A0000h belongs to the VGA.
    std::uint8_t readMemory(std::uint32_t linear) const;
    void writeMemory(std::uint32_t linear, std::uint8_t value);

    // --- The PC interface, hosted -------------------------------------------------------------
    std::uint8_t in8(std::uint16_t port);
    std::uint16_t in16(std::uint16_t port);
    void out8(std::uint16_t port, std::uint8_t value);
    void out16(std::uint16_t port, std::uint16_t value);
    void setInterruptFlag(bool enabled);
    bool interruptFlag() const { return interruptFlag_; }
    struct FarCode {
        std::uint16_t offset;
        std::uint16_t segment;
    };
    FarCode readVector(std::uint8_t vector) const;
    void writeVector(std::uint8_t vector, FarCode address);
    // Gives a program routine a far address, the same one every time.
    FarCode registerCode(void (*routine)());
    void callCode(FarCode address);

    std::uint8_t dosPrint(const char* text);
    [[noreturn]] void dosExit(std::uint8_t status);
    DosCallResult dosService(std::uint8_t function, std::uint8_t al,
                             const std::function<DosCallResult()>& call);
    std::uint16_t biosReadKey();
    bool biosKeyWaiting();
    void biosSetVideoMode(std::uint8_t mode);

  private:
    void deliverInterrupts();
    // interrupt_vectors.cpp: the table as the BIOS leaves it.
    void installBiosVectors();
    // bios_services.cpp.
    void biosTimerTick();
    void notifyVideoMode(std::uint8_t mode);
    void print(std::string_view text);

    MachineConfig config_;
    Clock clock_;
    Trace trace_;
    Bus bus_;
    Pic pic_;
    std::unique_ptr<Pit> pit_;
    std::unique_ptr<Vga> vga_;
    Keyboard keyboard_;
    std::unique_ptr<Gf1> gf1_;
    Dos dos_;
    std::vector<TimedDevice*> timed_;
    ZeroedMemory ram_;
    bool interruptFlag_ = true;
    bool pollPending_ = false;  // the last access was a read of a poll port
    struct Routine {
        FarCode address;
        std::function<void()> code;
        void (*routine)();
    };
    std::vector<Routine> routines_;
    std::vector<std::function<void(std::uint64_t)>> retraceListeners_;
    std::vector<std::function<void(std::uint8_t)>> videoModeListeners_;
    std::uint64_t audioFramesTaken_ = 0;
    enum class AudioTaker { none, here, elsewhere, nobody };
    AudioTaker audioTaker_ = AudioTaker::none;
    void claimAudio(AudioTaker taker);
    std::string console_;
    std::optional<std::uint8_t> exitStatus_;
    Machine* previous_ = nullptr;
};

}  // namespace machine
