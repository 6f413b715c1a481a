// libFuzzer entry for the command line's options that take text: the first byte picks the
// option (--key, --hold, --screenshot, --gus), the rest is its value. A value is either refused
// with an option error or taken; a taken value must make sense.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/options.hpp"
#include "host/png_capture.hpp"
#include "machine/vga.hpp"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "option fuzz: %s for '%s'\n", what, text.c_str());
    std::abort();
}

// A taken key must go down before it comes up, at retrace times that fit the clock.
void checkKey(const host::ScheduledKey& key, const std::string& text) {
    if (key.up <= key.down) {
        fail("a key that does not go up after it went down", text);
    }
    if (key.down > 0 && machine::vga_timing::retraceStartNs(key.up) <=
                            machine::vga_timing::retraceStartNs(key.down)) {
        fail("a key whose retrace times do not fit the clock", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 4) {
            case 0:
                checkKey(host::parseKeyOption(text), text);
                break;
            case 1:
                checkKey(host::parseHoldOption(text), text);
                break;
            case 2: {
                // Only looks at the file's folder; nothing is written before the run.
                const host::FrameCapture capture({text}, "");
                if (!capture.active()) {
                    fail("a screenshot taken but not scheduled", text);
                }
                break;
            }
            default: {
                const std::uint16_t base = host::parseCardBase(text);
                if (base < 0x200 || base > 0x2F0 || base % 0x10 != 0) {
                    fail("a card base outside 200..2f0", text);
                }
                break;
            }
        }
    } catch (const host::OptionError&) {
    } catch (const host::CaptureError&) {
    }
    return 0;
}
