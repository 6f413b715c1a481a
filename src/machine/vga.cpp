// The VGA's ports and beam timing.
#include "machine/vga.hpp"

namespace machine {

using namespace vga_timing;

Vga::Vga(const Clock& clock) : clock_(clock), nextEdge_(nextEdgeLine(0)) {}

bool Vga::isPollPort(std::uint16_t port) const {
    return port == 0x3DA;
}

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
        state_.latchedStart = static_cast<std::uint16_t>(state_.crtc[vga_reg::kCrtcStartHigh] << 8 |
                                                         state_.crtc[vga_reg::kCrtcStartLow]);
    }
}

std::uint8_t Vga::read8(std::uint16_t port) {
    switch (port) {
        case 0x3DA: {
            // Bit 3 during the two sync lines; bit 0 through the vertical non-display period
            // only (horizontal blanking is left out, so the port has four edges a frame).
            state_.attributeFlipFlop = false;
            const std::uint64_t inFrame = lineAt(clock_.nowNs) % kLinesPerFrame;
            const bool retrace =
                inFrame >= kRetraceStartLine && inFrame < kRetraceStartLine + kRetraceLines;
            const bool notDisplaying = inFrame >= kDisplayLines;
            return static_cast<std::uint8_t>((retrace ? 0x08 : 0) | (notDisplaying ? 0x01 : 0));
        }
        case 0x3C4:
            return state_.sequencerIndex;
        case 0x3C5:
            return state_.sequencer[state_.sequencerIndex & 7];
        case 0x3C6:
            return state_.pelMask;
        case 0x3C7:
            return state_.dacReading ? 0x03 : 0x00;
        case 0x3C8:
            return state_.dacWriteIndex;
        case 0x3C9: {
            const std::uint8_t value = state_.dac[state_.dacReadIndex * 3 + state_.dacComponent];
            if (++state_.dacComponent == 3) {
                state_.dacComponent = 0;
                ++state_.dacReadIndex;
            }
            return value;
        }
        case 0x3CC:
            return state_.miscOutput;
        case 0x3CE:
            return state_.graphicsIndex;
        case 0x3CF:
            return state_.graphics[state_.graphicsIndex & 15];
        case 0x3D4:
            return state_.crtcIndex;
        case 0x3D5:
            return state_.crtc[state_.crtcIndex & 31];
        default:
            return 0xFF;
    }
}

void Vga::write8(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case 0x3C0:
            if (!state_.attributeFlipFlop) {
                state_.attributeIndex = value;
            } else {
                state_.attribute[state_.attributeIndex & 31] = value;
            }
            state_.attributeFlipFlop = !state_.attributeFlipFlop;
            break;
        case 0x3C2:
            state_.miscOutput = value;
            break;
        case 0x3C4:
            state_.sequencerIndex = value;
            break;
        case 0x3C5:
            state_.sequencer[state_.sequencerIndex & 7] = value;
            break;
        case 0x3C6:
            state_.pelMask = value;
            break;
        case 0x3C7:
            state_.dacReadIndex = value;
            state_.dacComponent = 0;
            state_.dacReading = true;
            break;
        case 0x3C8:
            state_.dacWriteIndex = value;
            state_.dacComponent = 0;
            state_.dacReading = false;
            break;
        case 0x3C9:
            state_.dac[state_.dacWriteIndex * 3 + state_.dacComponent] = value & 0x3F;
            if (++state_.dacComponent == 3) {
                state_.dacComponent = 0;
                ++state_.dacWriteIndex;
            }
            break;
        case 0x3CE:
            state_.graphicsIndex = value;
            break;
        case 0x3CF:
            state_.graphics[state_.graphicsIndex & 15] = value;
            break;
        case 0x3D4:
            state_.crtcIndex = value;
            break;
        case 0x3D5:
            state_.crtc[state_.crtcIndex & 31] = value;
            break;
        default:
            break;
    }
}

}  // namespace machine
