/*
 * Rewrites trace lines as named hardware accesses. decode() splits a line with parseAccess(),
 * picks a device by port number and lets gf1Access() or vgaAccess() word the result; a line it
 * cannot parse or place comes back unchanged. Data ports mean nothing without the index written
 * before them, so the decoder holds the last selects for each GF1 base and VGA index port. Lines
 * must therefore be fed in trace order to the same decoder, as decodeTrace() does.
 */
#include "machine/trace_names.hpp"

#include <charconv>
#include <cstdio>
#include <utility>
#include <vector>

#include "pc/gf1_ports.hpp"
#include "pc/pc_ports.hpp"
#include "pc/vga_ports.hpp"

namespace machine {

namespace {

// The PC's own ports in a trace (interrupt controller, timer, keyboard controller).
using pcport::kKeyboardData;
using pcport::kPicCommand;
using pcport::kPicMask;
using pcport::kPitControl;
using pcport::kPitCounter0;

// Appends the parts in turn (GCC 12 warns wrongly about chains of std::string operator+).
template <typename... Parts>
std::string cat(const Parts&... parts) {
    // Each part must convert to a string_view, so a null name has to be replaced by the caller
    // before it gets here.
    std::string out;
    (out.append(std::string_view(parts)), ...);
    return out;
}

// `digits` is a minimum width: shorter values are padded with zeros, longer ones are not cut. The
// buffer holds seven digits, enough for the 16-bit values passed here.
std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

// The width shows the access size: a write of 3 gives " <- 03" as a byte and " <- 0003" as a word.
std::string arrow(bool write, bool word, std::uint16_t value) {
    return cat(write ? " <- " : " -> ", hex(value, word ? 4 : 2));
}

bool isVgaPort(std::uint16_t port) {
    using namespace ::vga::port;
    return (port >= kAttribute && port < kAttribute + kRegisterRangeCount) ||
           (port >= kCrtcIndex && port < kCrtcIndex + kCrtcRangeCount) || port == kInputStatus1;
}

// The split of a trace line: "<time> <kind> <port> <value>".
struct Access {
    std::string_view time;
    bool write = false;
    bool word = false;
    std::uint16_t port = 0;
    std::uint16_t value = 0;
};

// Returns false for anything that is not a port access; `access` may then be partly filled and
// must not be used. The time is a view into `line`, so it is valid no longer than the line's own
// storage.
bool parseAccess(std::string_view line, Access& access) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    // Collecting stops at a fifth field, which is enough to reject longer lines by their count. A
    // trailing space adds an empty field, since `at` may equal the line's size.
    while (at <= line.size() && fields.size() < 5) {
        const std::size_t space = line.find(' ', at);
        fields.push_back(line.substr(at, space == std::string_view::npos ? space : space - at));
        if (space == std::string_view::npos) {
            break;
        }
        at = space + 1;
    }
    // Lines with their time, or without it (as tests write them).
    const std::size_t first = fields.size() == 4 ? 1 : 0;
    // Three fields mean no time and four mean a time in front. "1300.000 irq 0" also has three,
    // but then "1300.000" is taken as the kind and rejected below.
    if (fields.size() != 3 + first) {
        return false;
    }
    const std::string_view kind = fields[first];
    if (kind == "out8" || kind == "out16") {
        access.write = true;
    } else if (kind != "in8" && kind != "in16") {
        return false;
    }
    // The four accepted kinds end in 8 or 16, so the last character is enough to tell the width.
    access.word = kind.back() == '6';
    access.time = first == 1 ? fields[0] : std::string_view{};
    unsigned port = 0;
    unsigned value = 0;
    const auto parse = [](std::string_view text, unsigned& out) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
        // The whole field must be consumed, so "3g" fails instead of being read as 3.
        return error == std::errc{} && end == text.data() + text.size();
    };
    if (!parse(fields[first + 1], port) || !parse(fields[first + 2], value) || port > 0xFFFF ||
        value > 0xFFFF) {
        return false;
    }
    access.port = static_cast<std::uint16_t>(port);
    access.value = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

std::string TraceDecoder::gf1Access(std::uint16_t port, bool write, bool word,
                                    std::uint16_t value) {
    using namespace gf1::port;
    // Splits a port into card base and offset. Port 325h is in the high range: its middle digit
    // gives base 220h, and its last digit is put back on kHighRange to match the case labels. Both
    // ranges of one base thus share the same entry in gf1_.
    const bool high = port >= gf1::kFirstBase + kHighRange;
    const auto base = static_cast<std::uint16_t>(gf1::kFirstBase | (port & 0xF0));
    const auto offset = static_cast<std::uint16_t>((high ? kHighRange : kLowRange) | (port & 0xF));
    Gf1Selects& selects = gf1_[(base - gf1::kFirstBase) / gf1::kBaseStep];
    const std::string device = cat("gf1 ", hex(base, 3), " ");
    // Names the register that a data access reaches, from the selects held when it is called.
    // Voice registers get the voice in front; global ones do not, as the selected voice has no
    // bearing on them.
    const auto registerText = [&] {
        const char* name = gf1::reg::nameOf(selects.reg);
        const std::string reg = name != nullptr ? name : cat("register-", hex(selects.reg, 2));
        return gf1::reg::isVoiceRegister(selects.reg)
                   ? cat("v", std::to_string(selects.voice), " ", reg)
                   : reg;
    };
    switch (offset) {
        case kMixControl:
            return cat(device, "mix-control", arrow(write, word, value));
        case kIrqStatus:
            return cat(device, "irq-status", arrow(write, word, value));
        case kVoiceSelect:
            if (write) {
                // Masked to the voice numbers 0 to 31, so a written 35 selects v3.
                selects.voice = static_cast<std::uint8_t>(value & 31);
                return cat(device, "select v", std::to_string(selects.voice));
            }
            return cat(device, "voice-select", arrow(write, word, value));
        case kRegisterSelect:
            if (write) {
                // Kept in full, because the data port cases look this number up later through
                // registerText(). Reads of the select ports leave the held values alone.
                selects.reg = static_cast<std::uint8_t>(value);
                const char* name = gf1::reg::nameOf(selects.reg);
                return cat(device, "select ",
                           name != nullptr ? std::string(name) : cat("register-", hex(value, 2)));
            }
            return cat(device, "register-select", arrow(write, word, value));
        case kDataLow:
            return cat(device, registerText(), word ? "" : " low", arrow(write, word, value));
        // The low byte is the register's data and the high byte is shown apart: a word write of
        // 0003 ends in "<- 03 (word, 00 to the next port)".
        case kDataHigh:
            // A 16-bit OUT here also writes 0 to the port after it, which the card ignores.
            return cat(device, registerText(), arrow(write, false, value & 0xFF),
                       word ? cat(" (word, ", hex(value >> 8, 2), " to the next port)") : "");
        case kDramData:
            return cat(device, "dram-data", arrow(write, word, value));
        // Other ports keep their range and last digit, so one ending in 8 in the low range shows
        // as "2x8".
        default:
            return cat(device, high ? "3x" : "2x", hex(port & 0xF, 1), arrow(write, word, value));
    }
}

std::string TraceDecoder::vgaAccess(std::uint16_t port, bool write, bool word,
                                    std::uint16_t value) {
    using namespace ::vga::port;
    // Handles both halves of an index/data pair. `index` refers to the decoder's own member, so a
    // select is stored before the name lookup and stays for later data accesses.
    const auto indexed = [&](const char* file, std::uint8_t& index,
                             const char* (*nameOf)(std::uint8_t), bool data, std::uint16_t byte) {
        if (!data) {
            index = static_cast<std::uint8_t>(byte);
        }
        const char* name = nameOf(index);
        const std::string reg =
            cat(file, " ", name != nullptr ? std::string(name) : cat("index-", hex(index, 2)));
        return data ? cat("vga ", reg, arrow(write, false, byte)) : cat("vga select ", reg);
    };
    // A 16-bit OUT to an index port is the index, then the value on the data port.
    if (word && write &&
        (port == kSequencerIndex || port == kCrtcIndex || port == kGraphicsIndex)) {
        // A word of 0F02h gives index 2 and data 0Fh. The index is also stored in the decoder,
        // since a later access to the data port alone still goes to register 2.
        const auto index = static_cast<std::uint8_t>(value & 0xFF);
        const auto data = static_cast<std::uint8_t>(value >> 8);
        std::uint8_t& held = port == kSequencerIndex ? sequencerIndex_
                             : port == kCrtcIndex    ? crtcIndex_
                                                     : graphicsIndex_;
        const char* file = port == kSequencerIndex ? "seq" : port == kCrtcIndex ? "crtc" : "gc";
        auto* nameOf = port == kSequencerIndex ? ::vga::seq::nameOf
                       : port == kCrtcIndex    ? ::vga::crtc::nameOf
                                               : ::vga::gc::nameOf;
        held = index;
        return indexed(file, held, nameOf, true, data);
    }
    switch (port) {
        case kSequencerIndex:
        case kSequencerData:
            // Reading an index port selects nothing, so it must not reach indexed(), which would
            // overwrite the held index. It falls through to the numeric form at the end, such as
            // "vga 3c4 -> 02".
            if (!write && port == kSequencerIndex) {
                break;
            }
            return indexed("seq", sequencerIndex_, ::vga::seq::nameOf, port == kSequencerData,
                           value);
        case kGraphicsIndex:
        case kGraphicsData:
            if (!write && port == kGraphicsIndex) {
                break;
            }
            return indexed("gc", graphicsIndex_, ::vga::gc::nameOf, port == kGraphicsData, value);
        case kCrtcIndex:
        case kCrtcData:
            if (!write && port == kCrtcIndex) {
                break;
            }
            return indexed("crtc", crtcIndex_, ::vga::crtc::nameOf, port == kCrtcData, value);
        default:
            break;
    }
    // The ports without an index register in front, by their names.
    static constexpr std::pair<std::uint16_t, const char*> kNamed[] = {
        {kDacWriteIndex, "dac-write-index"},
        {kDacReadIndex, "dac-read-index"},
        {kDacData, "dac-data"},
        {kPelMask, "pel-mask"},
        {kInputStatus1, "input-status-1"},
        {kAttribute, "attribute"},
    };
    for (const auto& [at, name] : kNamed) {
        if (port == at) {
            return cat("vga ", name, arrow(write, word, value));
        }
    }
    return cat("vga ", hex(port, 3), arrow(write, word, value));
}

std::string TraceDecoder::decode(std::string_view line) {
    Access a;
    if (!parseAccess(line, a)) {
        return std::string(line);
    }
    std::string what;
    // VGA ports are tested first, so a port that the wide GF1 range would also accept is named as
    // VGA.
    if (isVgaPort(a.port)) {
        what = vgaAccess(a.port, a.write, a.word, a.value);
    } else if (a.port >= gf1::kFirstBase &&
               a.port < gf1::kLastBase + gf1::port::kHighRange + gf1::port::kHighRangeCount) {
        what = gf1Access(a.port, a.write, a.word, a.value);
    } else if (a.port == kPicCommand || a.port == kPicMask) {
        what = cat("pic ", a.port == kPicCommand ? "command" : "mask",
                   arrow(a.write, a.word, a.value));
    } else if (a.port >= kPitCounter0 && a.port <= kPitControl) {
        what = cat("pit ",
                   a.port == kPitControl ? std::string("control")
                                         : cat("counter-", std::to_string(a.port - kPitCounter0)),
                   arrow(a.write, a.word, a.value));
    } else if (a.port == kKeyboardData) {
        what = cat("keyboard data", arrow(a.write, a.word, a.value));
    } else {
        return std::string(line);
    }
    return a.time.empty() ? what : cat(a.time, " ", what);
}

std::string decodeTrace(std::string_view trace) {
    // One decoder serves the whole trace; a new one per line would forget the selects.
    TraceDecoder decoder;
    std::string out;
    std::size_t at = 0;
    while (at < trace.size()) {
        std::size_t end = trace.find('\n', at);
        // A last line without a newline is still decoded, and gains one in the output.
        if (end == std::string_view::npos) {
            end = trace.size();
        }
        out += decoder.decode(trace.substr(at, end - at));
        out.push_back('\n');
        at = end + 1;
    }
    return out;
}

}  // namespace machine
