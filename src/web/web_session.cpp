// The web front end's side inside the wasm module: one run of the emulated PC (the show, or the
// module player alone as glimsa-play runs it), driven by the page through the exports below.
//
// The page calls glimsa_run(); the machine runs the program in virtual time until the start of
// the next vertical retrace, where this front end takes the frame just scanned out and the
// card's output up to that moment, and hands control back to the page (web::yieldToPage). The
// page shows the frame, queues the sound and calls glimsa_run() again when its audio queue needs
// more. Keys the page delivers in between reach the emulated keyboard at that retrace, as the
// window's keys do at the SDL front end's retrace. The run ends when the program terminates
// (the DOS exit service) or, for the player, when the song has wrapped.
//
// Each run lives in its own instance of the module: a run that has ended is never resumed.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/builtin_module.hpp"
#include "host/module_play.hpp"
#include "host/pc_keys.hpp"
#include "machine/host_audio_rate.hpp"
#include "machine/machine.hpp"
#include "program/module/loader.hpp"
#include "program/player/player.hpp"
#include "program/startup/run_sequence.hpp"
#include "web/wasm_runtime.hpp"

#define GLIMSA_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace web {

namespace {

// The stream the page plays runs at the card's own rate while the player plays: 617,400 / 20 Hz
// for the player's 20 voices (the browser resamples it to the device). Output at another voice
// count (the silent start-up at 14 voices) is converted to it by holding each frame for its
// time. In fixed mode the card runs at 44,100 Hz whatever the voice count.
constexpr std::uint32_t kCardUnitsPerStreamFrame = 20;
constexpr std::uint64_t kCardUnitsPerSecond = 617'400;
constexpr std::uint64_t kFixedUnitsPerSecond = machine::kHostAudioRateHz;
constexpr std::uint64_t kPlayStepNs = 1'000'000;  // glimsa-play's step of virtual time
constexpr char kPlayName[] = "glimsa-play";

enum class Program : int { show = 0, play = 1 };

struct Run {
    Program program = Program::show;
    bool fixedRate = false;
    std::vector<std::uint8_t> module;  // served as glimsa.mod; empty: the built-in module
    std::string fileName;
    host::ModuleFacts facts;
    std::unique_ptr<machine::Machine> machine;
    bool started = false;

    // Taken at the last retrace.
    std::uint64_t retrace = 0;
    machine::Frame frame;
    std::vector<std::uint8_t> rgba = std::vector<std::uint8_t>(320 * 400 * 4, 0);
    std::vector<std::int16_t> audio;  // stream frames since the page last took them
    std::string console;              // program output since the page last took it
    std::string message;              // why a run did not play (glimsa-play's message)
    std::string description;          // the line about the module being played
    std::uint64_t playStartNs = 0;
    bool playing = false;
    // The first stream frame handed to the page: the player's sound starts at the module's time
    // 0, as glimsa-play's WAV does (unknown, so nothing is handed out, until the player gets
    // there); the show's at power-on.
    std::uint64_t soundFromFrame = 0;

    // Stream conversion: card units rendered, stream frames made, and whether a stretch at
    // another rate carried sound.
    std::uint64_t units = 0;
    std::uint64_t streamFrames = 0;
    std::uint64_t convertedSoundFrames = 0;
};

Run* run = nullptr;

std::uint32_t streamUnitsPerFrame(const Run& r) {
    return r.fixedRate ? 1 : kCardUnitsPerStreamFrame;
}

void appendConverted(Run& r, const machine::Gf1OutputRun& out) {
    const std::uint64_t frames = out.samples.size() / 2;
    const std::uint32_t per = streamUnitsPerFrame(r);
    if (out.unitsPerFrame == per && r.units % per == 0) {
        r.audio.insert(r.audio.end(), out.samples.begin(), out.samples.end());
        r.units += frames * per;
        r.streamFrames += frames;
        return;
    }
    const std::uint64_t begin = r.units;
    r.units += frames * out.unitsPerFrame;
    for (; r.streamFrames < r.units / per; ++r.streamFrames) {
        std::uint64_t at =
            (r.streamFrames * per - std::min(begin, r.streamFrames * per)) / out.unitsPerFrame;
        at = std::min<std::uint64_t>(at, frames - 1);
        const std::int16_t left = out.samples[2 * at];
        const std::int16_t right = out.samples[2 * at + 1];
        r.convertedSoundFrames += (left != 0 || right != 0) ? 1 : 0;
        r.audio.push_back(left);
        r.audio.push_back(right);
    }
}

// Appends the run to the stream, less the frames before soundFromFrame.
void appendOutput(Run& r, const machine::Gf1OutputRun& out) {
    const std::uint64_t first = r.streamFrames;
    const std::size_t at = r.audio.size();
    appendConverted(r, out);
    if (first < r.soundFromFrame) {
        const std::uint64_t drop = std::min(r.soundFromFrame, r.streamFrames) - first;
        r.audio.erase(r.audio.begin() + static_cast<std::ptrdiff_t>(at),
                      r.audio.begin() + static_cast<std::ptrdiff_t>(at + 2 * drop));
    }
}

void takeSound(Run& r) {
    machine::Gf1* gf1 = r.machine->gf1();
    gf1->catchUp();
    for (const machine::Gf1OutputRun& out : gf1->takeOutput()) {
        appendOutput(r, out);
    }
}

void onRetrace(std::uint64_t retrace) {
    Run& r = *run;
    r.retrace = retrace;
    r.machine->vga().composeFrame(r.frame);
    std::uint8_t* to = r.rgba.data();
    for (const std::uint32_t pixel : r.frame.pixels) {
        *to++ = static_cast<std::uint8_t>(pixel >> 16);
        *to++ = static_cast<std::uint8_t>(pixel >> 8);
        *to++ = static_cast<std::uint8_t>(pixel);
        *to++ = 0xFF;
    }
    takeSound(r);
    yieldToPage();
}

// The module player alone, as glimsa-play plays a file: from the module's time 0 until the song
// has wrapped once.
void playModule() {
    Run& r = *run;
    r.soundFromFrame = UINT64_MAX;
    bool aboutFile = false;
    if (host::startModulePlayback(r.message, aboutFile) != 0) {
        r.message =
            std::string(kPlayName) + ": " + (aboutFile ? r.fileName + ": " + r.message : r.message);
        endRun(1);
    }
    r.description = host::describeModule(r.fileName, r.facts);
    r.playStartNs = host::runToFirstVoicePass(*r.machine).value_or(r.machine->nowNs());
    r.soundFromFrame =
        machine::scaleFloor(r.playStartNs, r.fixedRate ? kFixedUnitsPerSecond : kCardUnitsPerSecond,
                            machine::kNsPerSecond) /
        streamUnitsPerFrame(r);
    r.playing = true;
    while (!host::songWrapped(1)) {
        r.machine->advanceTo(r.machine->nowNs() + kPlayStepNs);
    }
    r.playing = false;
    player::stopPlayer();
    mod::freeModule();
}

}  // namespace

}  // namespace web

using web::run;

// A buffer of `size` bytes for the page to fill with the module the next run serves as
// glimsa.mod (size 0: the built-in one).
GLIMSA_EXPORT(glimsa_module_buffer) std::uint8_t* glimsaModuleBuffer(std::uint32_t size) {
    run->module.assign(size, 0);
    return run->module.data();
}

// A buffer for the module file's name (as glimsa-play prints it).
GLIMSA_EXPORT(glimsa_name_buffer) char* glimsaNameBuffer(std::uint32_t size) {
    run->fileName.assign(size, '\0');
    return run->fileName.data();
}

GLIMSA_EXPORT(glimsa_new_run) void glimsaNewRun(int program, int fixedRate) {
    delete run;
    run = new web::Run;
    run->program = static_cast<web::Program>(program);
    run->fixedRate = fixedRate != 0;
}

// Builds the machine for the run. Returns 0, or 1 when the module cannot be played (the message
// says why, as glimsa-play says it).
GLIMSA_EXPORT(glimsa_prepare) int glimsaPrepare(int traceOn) {
    web::Run& r = *run;
    if (r.program == web::Program::play) {
        std::string message;
        const auto facts = host::moduleFacts(r.module, r.module.size(), message);
        if (!facts) {
            r.message = std::string(web::kPlayName) + ": " + r.fileName + ": " + message;
            return 1;
        }
        r.facts = *facts;
    }
    machine::MachineConfig config;
    config.gf1->outputRate =
        r.fixedRate ? machine::Gf1OutputRate::fixed : machine::Gf1OutputRate::card;
    config.console = [](std::string_view text) { run->console.append(text); };
    config.hostKey = [] { return std::optional<std::uint8_t>(); };
    config.dos.builtinModule =
        r.module.empty() ? host::builtinModule() : std::span<const std::uint8_t>(r.module);
    r.machine = std::make_unique<machine::Machine>(std::move(config));
    if (traceOn != 0) {
        r.machine->trace().collect();
    }
    r.machine->addRetraceListener(web::onRetrace);
    return 0;
}

// A key press and release scheduled ahead, at the start of two retraces (as --hold does).
GLIMSA_EXPORT(glimsa_schedule_key)
void glimsaScheduleKey(std::uint32_t down, std::uint32_t up, std::uint32_t packed) {
    const machine::Key key{static_cast<std::uint8_t>(packed >> 16),
                           static_cast<std::uint8_t>(packed >> 8),
                           static_cast<std::uint8_t>(packed)};
    run->machine->keyboard().schedulePress(machine::vga_timing::retraceStartNs(down), key);
    run->machine->keyboard().scheduleRelease(machine::vga_timing::retraceStartNs(up), key);
}

// Runs the machine on to the next retrace, or to the end of the run. Returns 1 while the run
// goes on, 0 when it has ended.
GLIMSA_EXPORT(glimsa_run) int glimsaRun() {
    web::Run& r = *run;
    if (!r.started) {
        r.started = true;
        const int status =
            r.machine->run(r.program == web::Program::show ? startup::glimsaMain : web::playModule);
        // The program returned (the player's song has ended): what the card still made.
        web::takeSound(r);
        web::endRun(status);
    }
    return web::runEnded() ? 0 : 1;
}

GLIMSA_EXPORT(glimsa_status) int glimsaStatus() {
    return web::runStatus();
}

// The retrace the machine stopped at; the frame scanned out before it, as RGBA bytes.
GLIMSA_EXPORT(glimsa_retrace) double glimsaRetrace() {
    return static_cast<double>(run->retrace);
}
GLIMSA_EXPORT(glimsa_frame) const std::uint8_t* glimsaFrame() {
    return run->rgba.data();
}
// When that frame's scan-out began: the top of frame N - 1, for retrace N.
GLIMSA_EXPORT(glimsa_frame_ns) double glimsaFrameNs() {
    const std::uint64_t retrace = run->retrace;
    return retrace == 0 ? 0.0
                        : static_cast<double>(machine::vga_timing::lineStartNs(
                              (retrace - 1) * machine::vga_timing::kLinesPerFrame));
}
GLIMSA_EXPORT(glimsa_now_ns) double glimsaNowNs() {
    return static_cast<double>(run->machine->nowNs());
}

// The sound made since the last call of glimsa_audio_clear: interleaved stereo 16-bit frames at
// glimsa_audio_rate().
GLIMSA_EXPORT(glimsa_audio) const std::int16_t* glimsaAudio() {
    return run->audio.data();
}
GLIMSA_EXPORT(glimsa_audio_frames) std::uint32_t glimsaAudioFrames() {
    return static_cast<std::uint32_t>(run->audio.size() / 2);
}
GLIMSA_EXPORT(glimsa_audio_clear) void glimsaAudioClear() {
    run->audio.clear();
}
GLIMSA_EXPORT(glimsa_audio_rate) double glimsaAudioRate() {
    return run->fixedRate ? static_cast<double>(machine::kHostAudioRateHz)
                          : 617'400.0 / web::kCardUnitsPerStreamFrame;
}
// Stream frames with sound that came from a stretch at another card rate (expected: none).
GLIMSA_EXPORT(glimsa_converted_sound_frames) double glimsaConvertedSoundFrames() {
    return static_cast<double>(run->convertedSoundFrames);
}

// Text: what the program printed since the last call (cleared by reading), the message of a run
// that did not play, the line about the module, the progress line, the port trace.
namespace {
std::string textOut;
}
GLIMSA_EXPORT(glimsa_text) const char* glimsaText(int which) {
    web::Run& r = *run;
    switch (which) {
        case 0:
            textOut = r.console;
            r.console.clear();
            break;
        case 1:
            textOut = r.message;
            break;
        case 2:
            textOut = r.description;
            break;
        case 3:
            textOut = r.playing ? host::progressLine(r.machine->nowNs() - r.playStartNs) : "";
            break;
        case 4:
            textOut = r.machine ? r.machine->trace().text() : "";
            break;
        default:
            textOut.clear();
    }
    return textOut.c_str();
}
GLIMSA_EXPORT(glimsa_text_length) std::uint32_t glimsaTextLength() {
    return static_cast<std::uint32_t>(textOut.size());
}

// Keys: the page's key (USB HID usage, the layout's letter, modifiers as bits shift 1, ctrl 2,
// alt 4, caps 8) through the shared table. Returns role << 24 | make << 16 | BIOS scan << 8 |
// character.
GLIMSA_EXPORT(glimsa_map_key)
std::uint32_t glimsaMapKey(std::uint32_t keyUsage, std::uint32_t letter, std::uint32_t modifiers) {
    const host::MappedKey mapped = host::mapPcKey(
        static_cast<std::uint16_t>(keyUsage), static_cast<char>(letter),
        {(modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0, (modifiers & 8) != 0});
    return static_cast<std::uint32_t>(mapped.role) << 24 |
           static_cast<std::uint32_t>(mapped.key.make) << 16 |
           static_cast<std::uint32_t>(mapped.key.biosScan) << 8 | mapped.key.character;
}

// A key goes down (1) or up (0) now, at the retrace the machine stopped at.
GLIMSA_EXPORT(glimsa_key) void glimsaKey(int down, std::uint32_t packed) {
    const machine::Key key{static_cast<std::uint8_t>(packed >> 16),
                           static_cast<std::uint8_t>(packed >> 8),
                           static_cast<std::uint8_t>(packed)};
    if (down != 0) {
        run->machine->keyboard().press(key);
    } else {
        run->machine->keyboard().release(key);
    }
}

GLIMSA_EXPORT(glimsa_ended) int glimsaEnded() {
    return web::runEnded() ? 1 : 0;
}

// Where Asyncify keeps the unwound stack while the page has control: two words (the next free
// byte and the end) and the space after them.
namespace {
alignas(16) std::uint8_t asyncifyData[64 * 1024];
}
GLIMSA_EXPORT(glimsa_asyncify_data) std::uint8_t* glimsaAsyncifyData() {
    return asyncifyData;
}
GLIMSA_EXPORT(glimsa_asyncify_size) std::uint32_t glimsaAsyncifySize() {
    return sizeof asyncifyData;
}
