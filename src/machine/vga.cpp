// The VGA's ports and beam timing.
#include "machine/vga.hpp"

#include <atomic>

namespace machine {

using namespace vga_timing;
using namespace ::vga::port;

namespace {

// Picture stamps of different VGAs never meet: each takes its own number.
std::atomic<std::uint64_t> vgasMade{0};

// The CRT controller registers the scan-out reads (overflow, maximum scan line, offset,
// underline location, mode control, line compare). The start address acts through its latch.
constexpr std::uint32_t kScanOutCrtc =
    1u << ::vga::crtc::kOverflow | 1u << ::vga::crtc::kMaxScanLine | 1u << ::vga::crtc::kOffset |
    1u << ::vga::crtc::kUnderline | 1u << ::vga::crtc::kModeControl |
    1u << ::vga::crtc::kLineCompare;

}  // namespace

Vga::Vga(const Clock& clock) : clock_(clock), nextEdge_(nextEdgeLine(0)), id_(++vgasMade) {}

std::uint64_t Vga::nextEdgeLine(std::uint64_t afterLine) const {
    // Edges of input status 1 within a frame: display end (bit 0 on), retrace start (bit 3 on),
    // retrace end (bit 3 off), frame end (bit 0 off).
    static constexpr std::uint64_t kEdges[] = {kDisplayLines, kRetraceStartLine,
                                               kRetraceStartLine + kRetraceLines, kLinesPerFrame};
    const std::uint64_t frame = afterLine / kLinesPerFrame;
    const std::uint64_t inFrame = afterLine % kLinesPerFrame;
    for (std::uint64_t edge : kEdges) {
        if (edge > inFrame) {
            return frame * kLinesPerFrame + edge;
        }
    }
    return (frame + 1) * kLinesPerFrame + kDisplayLines;
}

std::uint64_t Vga::nextEventNs() const {
    return lineStartNs(nextEdge_);
}

void Vga::runEvent(std::uint64_t /*nowNs*/) {
    const std::uint64_t line = nextEdge_;
    nextEdge_ = nextEdgeLine(line);
    if (line % kLinesPerFrame == kRetraceStartLine) {
        ++state_.retraces;
        // Listeners compose the frame that ends here, so they must still see its start address.
        if (onRetrace_) {
            onRetrace_(state_.retraces);
        }
        // IBM VGA takes the start address at the start of the vertical sync pulse: a value
        // written after this point shows only from the next retrace on.
        const auto start =
            static_cast<std::uint16_t>(state_.crtc[::vga::crtc::kStartAddressHigh] << 8 |
                                       state_.crtc[::vga::crtc::kStartAddressLow]);
        changes_ += start != state_.latchedStart ? 1 : 0;
        state_.latchedStart = start;
    }
}

std::uint8_t Vga::read8(std::uint16_t port) {
    switch (port) {
        case kInputStatus1: {
            // Bit 3 during the two sync lines; bit 0 through the vertical non-display period
            // only (horizontal blanking is left out, so the port has four edges a frame).
            state_.attributeFlipFlop = false;
            const std::uint64_t inFrame = lineAt(clock_.nowNs) % kLinesPerFrame;
            const bool retrace =
                inFrame >= kRetraceStartLine && inFrame < kRetraceStartLine + kRetraceLines;
            const bool notDisplaying = inFrame >= kDisplayLines;
            return static_cast<std::uint8_t>((retrace ? ::vga::status::kVerticalRetrace : 0) |
                                             (notDisplaying ? ::vga::status::kDisplayDisabled : 0));
        }
        case kSequencerIndex:
            return state_.sequencerIndex;
        case kSequencerData:
            return state_.sequencer[state_.sequencerIndex & 7];
        case kPelMask:
            return state_.pelMask;
        case kDacReadIndex:
            return state_.dacReading ? ::vga::kDacStateReading : ::vga::kDacStateWriting;
        case kDacWriteIndex:
            return state_.dacWriteIndex;
        case kDacData: {
            const std::uint8_t value = state_.dac[state_.dacReadIndex * 3 + state_.dacComponent];
            if (++state_.dacComponent == 3) {
                state_.dacComponent = 0;
                ++state_.dacReadIndex;
            }
            return value;
        }
        case kMiscOutputRead:
            return state_.miscOutput;
        case kGraphicsIndex:
            return state_.graphicsIndex;
        case kGraphicsData:
            return state_.graphics[state_.graphicsIndex & 15];
        case kCrtcIndex:
            return state_.crtcIndex;
        case kCrtcData:
            return state_.crtc[state_.crtcIndex & 31];
        default:
            return 0xFF;
    }
}

void Vga::write8(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case kAttribute:
            if (!state_.attributeFlipFlop) {
                state_.attributeIndex = value;
            } else {
                state_.attribute[state_.attributeIndex & 31] = value;
            }
            state_.attributeFlipFlop = !state_.attributeFlipFlop;
            break;
        case kMiscOutputWrite:
            state_.miscOutput = value;
            break;
        case kSequencerIndex:
            state_.sequencerIndex = value;
            break;
        case kSequencerData:
            state_.sequencer[state_.sequencerIndex & 7] = value;
            break;
        case kPelMask:
            store(state_.pelMask, value);
            break;
        case kDacReadIndex:
            state_.dacReadIndex = value;
            state_.dacComponent = 0;
            state_.dacReading = true;
            break;
        case kDacWriteIndex:
            state_.dacWriteIndex = value;
            state_.dacComponent = 0;
            state_.dacReading = false;
            break;
        case kDacData:
            store(state_.dac[state_.dacWriteIndex * 3 + state_.dacComponent], value & 0x3F);
            if (++state_.dacComponent == 3) {
                state_.dacComponent = 0;
                ++state_.dacWriteIndex;
            }
            break;
        case kGraphicsIndex:
            state_.graphicsIndex = value;
            break;
        case kGraphicsData:
            if ((state_.graphicsIndex & 15) == ::vga::gc::kMisc) {
                store(state_.graphics[::vga::gc::kMisc], value);  // graphics or text
            } else {
                state_.graphics[state_.graphicsIndex & 15] = value;
            }
            break;
        case kCrtcIndex:
            state_.crtcIndex = value;
            break;
        case kCrtcData:
            if (kScanOutCrtc >> (state_.crtcIndex & 31) & 1) {
                store(state_.crtc[state_.crtcIndex & 31], value);
            } else {
                state_.crtc[state_.crtcIndex & 31] = value;
            }
            break;
        default:
            break;
    }
}

}  // namespace machine
