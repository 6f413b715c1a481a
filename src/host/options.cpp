/*
 * Registers command-line options with CLI11 and turns their text values into numbers and scheduled
 * keys. The two registration functions bind each option to a field of one MachineOptions object,
 * which parseCommandLine then fills by running the parser. Card bases, key presses and holds stay
 * plain text at that stage; parseCardBase, parseKeyOption and parseHoldOption convert them in a
 * separate step and throw OptionError on a bad value. Registration must therefore come before the
 * parse, and conversion after it.
 */
#include "host/options.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "machine/vga.hpp"
#include "pc/gf1_ports.hpp"
#include "pc/vga_ports.hpp"

namespace host {

namespace {

// The last retrace a key can be scheduled at: its start, and the next one's (a key's release),
// must fit the 64-bit nanosecond clock, which they do up to about 1.29e12 retraces (580 years).
constexpr std::uint64_t kLastKeyRetrace = 1'000'000'000'000;

// The end pointer must reach the end of the text, so "12x" is refused although from_chars reads 12
// from it. A sign or a leading space is refused too, and a number too large for 64 bits fails with
// the same message. 1000000000000 is the largest value accepted.
std::uint64_t parseRetrace(const std::string& text, const std::string& option) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        throw OptionError(option + ": '" + text + "' is not a retrace number");
    }
    if (value > kLastKeyRetrace) {
        throw OptionError(option + ": retrace " + text + " is beyond the clock's range (at most " +
                          std::to_string(kLastKeyRetrace) + ")");
    }
    return value;
}

// A key pressed at the last retrace is released at the next, whose start must fit the clock.
static_assert(kLastKeyRetrace < machine::vga_timing::kLastRetrace);

// The result is an optional, tested before it is dereferenced, so a caller gets a real key or an
// OptionError that names its option.
machine::Key parseKeyName(const std::string& name, const std::string& option) {
    const auto key = machine::keyFromName(name);
    if (!key) {
        throw OptionError(
            option + ": unknown key '" + name +
            "' (a printable character, escape, enter, space, tab, backspace, f1..f12, "
            "up, down, left or right)");
    }
    return *key;
}

}  // namespace

// CLI11 keeps references to the fields of `options`, so the object must outlive the parse.
// capture_default_str reads a field when the option is registered, so a default changed later
// would not show in the help.
void addMachineOptions(CLI::App& app, MachineOptions& options) {
    const std::string machine = "The machine";
    // Bound as text because the value is hexadecimal without a prefix; parseCardBase reads it in
    // base 16.
    app.add_option("--gus", options.gusPort, "Ultrasound base port, hex, 200..2f0 in steps of 10")
        ->capture_default_str()
        ->group(machine);
    app.add_flag("--no-gus", options.noGus, "No Ultrasound card in the machine")->group(machine);
    app.add_option("--gus-memory", options.gusMemoryKb, "Card memory in KB: 256, 512, 768 or 1024")
        ->check(CLI::IsMember({256u, 512u, 768u, 1024u}))
        ->capture_default_str()
        ->group(machine);
    app.add_option("--gus-address-bits", options.gusAddressBits,
                   "Card memory address lines: 20 or 24")
        ->check(CLI::IsMember({20u, 24u}))
        ->capture_default_str()
        ->group(machine);
    app.add_option("--gus-rate", options.gusRate,
                   "card: voices at the card's own rate, resampled; fixed: voices at 44,100 Hz")
        ->check(CLI::IsMember({"card", "fixed"}))
        ->capture_default_str()
        ->group(machine);
    app.add_option("--dos-memory", options.dosMemoryKb,
                   "Free conventional memory in KB after the program's start-up shrink, 0..603")
        ->capture_default_str()
        ->group(machine);
    const std::string captures = "Captures";
    app.add_option("--wav", options.wavFile,
                   "Write the card's output from power-on to FILE (16-bit stereo, 44,100 Hz; -: "
                   "to standard output)")
        ->group(captures);
    app.add_option("--trace", options.traceFile,
                   "Write the port trace to FILE (-: to standard output)")
        ->group(captures);
    app.add_flag("--headless", options.headless, "No window and no sound device");
}

// take_all keeps each repeated option as its own entry in the vector, so several keys, holds or
// screenshots can be given in one run.
void addShowOptions(CLI::App& app, MachineOptions& options) {
    const std::string machine = "The machine";
    app.add_option("--dir", options.dosDirectory,
                   "The program's current directory (default: the host's current directory)")
        ->group(machine);
    app.add_option("--module", options.moduleFile, "The file the program sees as glimsa.mod")
        ->group(machine);
    const std::string keys = "Keys";
    app.add_option("--key", options.keys, "Press and release a key at retrace N (N:NAME)")
        ->take_all()
        ->group(keys);
    app.add_option("--hold", options.holds,
                   "Hold a key down from retrace N to retrace M (N:M:NAME)")
        ->take_all()
        ->group(keys);
    const std::string captures = "Captures";
    app.add_option("--screenshot", options.screenshots,
                   "Write frame N (after retrace N) as a 320x400 PNG (N:FILE, repeatable)")
        ->take_all()
        ->group(captures);
    app.add_option("--frames", options.framesDir, "Write every frame as DIR/frame-NNNNN.png")
        ->group(captures);
}

namespace {

// Whether the card's 3X0-3X7 at `base` would lie on ports the VGA decodes (at 2C0 and 2D0).
bool collidesWithVga(unsigned base) {
    const unsigned first = base + gf1::port::kHighRange;
    const unsigned end = first + gf1::port::kHighRangeCount;
    // Both ranges are half-open: `from + count` and `end` are the first ports past them. Ranges
    // that merely touch do not overlap, so one ending at 3c0 is clear of one starting there.
    const auto overlaps = [&](unsigned from, unsigned count) {
        return first < from + count && from < end;
    };
    return overlaps(vga::port::kAttribute, vga::port::kRegisterRangeCount) ||
           overlaps(vga::port::kCrtcIndex, vga::port::kCrtcRangeCount) ||
           overlaps(vga::port::kInputStatus1, 1);
}

}  // namespace

std::string notAFile(std::filesystem::file_type type, const std::string& what) {
    switch (type) {
        case std::filesystem::file_type::not_found:
            return "no such file";
        case std::filesystem::file_type::directory:
            return "a folder, not a " + what + " file";
        case std::filesystem::file_type::fifo:
            return "a named pipe, not a " + what + " file";
        case std::filesystem::file_type::character:
        case std::filesystem::file_type::block:
            return "a device, not a " + what + " file";
        case std::filesystem::file_type::socket:
            return "a socket, not a " + what + " file";
        // Regular files land here as well: a caller that passes one gets the general message,
        // since its type does not explain the failure.
        default:
            return "cannot read this file";
    }
}

// The text is read in base 16 without a prefix: "220" gives 0x220, while "0x220" is refused
// because reading stops at the x. 225 lies in the range but fails the step test. The collision
// test comes last, so it sees only well-formed bases.
std::uint16_t parseCardBase(const std::string& text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty() ||
        value < gf1::kFirstBase || value > gf1::kLastBase || value % gf1::kBaseStep != 0) {
        throw OptionError("--gus " + text + ": not a card base (200 to 2f0 in steps of 10)");
    }
    if (collidesWithVga(value)) {
        // The card also decodes 3X0-3X7, which at these two bases are the VGA's own ports.
        char text2[128];
        // Formatted with %x because std::to_string would print the ports in decimal, unlike the
        // value the user typed.
        std::snprintf(
            text2, sizeof text2,
            "--gus %x: the card's ports %x-%x would collide with the VGA's; choose another "
            "base",
            value, value + gf1::port::kVoiceSelect, value + gf1::port::kDramData);
        throw OptionError(text2);
    }
    // The range test above caps the value at 2f0, so the narrowing loses nothing.
    return static_cast<std::uint16_t>(value);
}

// Splits at the first colon only, so the rest may hold another one: "70::" gives retrace 70 and
// the key name ":". The release is the press plus one, so "70:a" is down at 70 and up at 71.
ScheduledKey parseKeyOption(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        throw OptionError("--key " + text + ": expected N:NAME");
    }
    ScheduledKey key;
    key.down = parseRetrace(text.substr(0, colon), "--key " + text);
    key.up = key.down + 1;
    key.key = parseKeyName(text.substr(colon + 1), "--key " + text);
    return key;
}

ScheduledKey parseHoldOption(const std::string& text) {
    const auto first = text.find(':');
    // Without a first colon the search is skipped and `second` is npos too, so the one test below
    // covers both missing colons.
    const auto second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos) {
        throw OptionError("--hold " + text + ": expected N:M:NAME");
    }
    ScheduledKey key;
    key.down = parseRetrace(text.substr(0, first), "--hold " + text);
    // For "70:140:a" the colons are at 2 and 6, so this takes 3 characters from position 3, "140".
    // An empty middle part, as in "70::a", is refused by parseRetrace.
    key.up = parseRetrace(text.substr(first + 1, second - first - 1), "--hold " + text);
    // Equal numbers are refused as well: a key held from 70 to 70 would never be down.
    if (key.up <= key.down) {
        throw OptionError("--hold " + text + ": the key must go up after it went down (M > N)");
    }
    key.key = parseKeyName(text.substr(second + 1), "--hold " + text);
    return key;
}

// The help and version exceptions derive from CLI::ParseError, so their handlers must stay ahead
// of the general one; otherwise a request for help would end with status 2. app.exit prints the
// requested text and returns the status. OptionError is not a CLI::ParseError and is not caught
// here.
int parseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "%s: %s\n", app.get_name().c_str(), e.what());
        return 2;
    }
    return -1;
}

}  // namespace host
