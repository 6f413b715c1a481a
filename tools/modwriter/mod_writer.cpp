/*
 * Collects the raw parts of a MOD file through setters and turns them into bytes only when build()
 * runs, so the setters can be called in any order and a writer can be changed and built again.
 * Cells wait in a sparse map whose keys do not depend on the channel count. build() lays out a
 * zeroed header and pattern area, fills it by offset, appends the samples and applies the cut
 * last. Range errors throw at the setter; a cell that conflicts with the channel count throws in
 * build().
 */
#include "mod_writer.hpp"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace modwriter {

namespace {

constexpr int kMaxChannels = 8;
constexpr std::size_t kTitleSize = 20;
constexpr std::size_t kNameSize = 22;
constexpr std::size_t kInstrumentRecordSize = 30;
constexpr std::size_t kFirstInstrumentOffset = 20;

// The stride is the fixed maximum of 8, not the current channel count, so channels() may still
// change after cells are set. Pattern 1, row 2, channel 3 gives (64 + 2) * 8 + 3 = 531; build()
// divides it back into the same three numbers.
int cellKey(int pattern, int row, int channel) {
    return (pattern * static_cast<int>(kRowsPerPattern) + row) * kMaxChannels + channel;
}

// Longer text is cut at width. Shorter text gets its padding from the zeros already in the buffer,
// and text that fills the field has no terminator.
void putText(std::vector<std::uint8_t>& out, std::size_t offset, std::string_view text,
             std::size_t width) {
    const std::size_t n = std::min(text.size(), width);
    std::copy_n(text.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(offset));
}

void putWordBigEndian(std::vector<std::uint8_t>& out, std::size_t offset, std::uint16_t value) {
    out[offset] = static_cast<std::uint8_t>(value >> 8);
    out[offset + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

void require(bool condition, const char* what) {
    if (!condition) {
        throw std::out_of_range(what);
    }
}

}  // namespace

// Instrument 31, period 428 (0x1AC), effect 15, parameter 6 become 0x11, 0xAC, 0xFF, 0x06.
std::array<std::uint8_t, 4> encodeCell(const Cell& cell) {
    return {
        static_cast<std::uint8_t>((cell.instrument & 0xF0) | ((cell.period >> 8) & 0x0F)),
        static_cast<std::uint8_t>(cell.period & 0xFF),
        static_cast<std::uint8_t>(((cell.instrument & 0x0F) << 4) | (cell.effect & 0x0F)),
        cell.param,
    };
}

// Keeps each point's bit pattern, so -1 is stored as 0xFF. Earlier data is replaced, but a
// lengthWords already set stays in force.
Instrument& Instrument::samples(std::span<const std::int8_t> points) {
    data.resize(points.size());
    std::transform(points.begin(), points.end(), data.begin(),
                   [](std::int8_t p) { return static_cast<std::uint8_t>(p); });
    return *this;
}

// An odd last byte is not counted: 5 bytes give 2 words, though build() still writes all 5.
std::uint16_t Instrument::lengthField() const {
    return lengthWords.value_or(static_cast<std::uint16_t>(data.size() / 2));
}

ModWriter::ModWriter(Layout layout) : layout_(layout) {}

ModWriter& ModWriter::signature(std::string_view fourBytes) {
    require(fourBytes.size() == 4, "signature must be four bytes");
    std::copy(fourBytes.begin(), fourBytes.end(), signature_.begin());
    return *this;
}

ModWriter& ModWriter::channels(int count) {
    require(count >= 1 && count <= kMaxChannels, "channel count 1..8");
    channels_ = count;
    return *this;
}

ModWriter& ModWriter::title(std::string_view text) {
    title_ = text;
    return *this;
}

ModWriter& ModWriter::songLength(std::uint8_t length) {
    songLength_ = length;
    return *this;
}

ModWriter& ModWriter::restartPosition(std::uint8_t position) {
    restartPosition_ = position;
    return *this;
}

ModWriter& ModWriter::order(int position, std::uint8_t pattern) {
    require(position >= 0 && position < 128, "order position 0..127");
    orders_[static_cast<std::size_t>(position)] = pattern;
    return *this;
}

ModWriter& ModWriter::orders(std::initializer_list<std::uint8_t> patterns) {
    require(patterns.size() <= orders_.size(), "at most 128 orders");
    std::copy(patterns.begin(), patterns.end(), orders_.begin());
    return *this;
}

ModWriter& ModWriter::patternCount(int count) {
    require(count >= 0, "pattern count must not be negative");
    patternCount_ = count;
    return *this;
}

ModWriter& ModWriter::truncateAt(std::size_t byteCount) {
    truncateAt_ = byteCount;
    return *this;
}

// The reference points into a fixed array, so it stays valid as long as the writer does, and edits
// through it show up in the next build().
Instrument& ModWriter::instrument(int number) {
    require(number >= 1 && number <= instrumentCount(), "instrument number outside the layout");
    return instruments_[static_cast<std::size_t>(number - 1)];
}

const Instrument& ModWriter::instrument(int number) const {
    require(number >= 1 && number <= instrumentCount(), "instrument number outside the layout");
    return instruments_[static_cast<std::size_t>(number - 1)];
}

// The channel is checked against the maximum only, since the final count may not be known yet.
// Setting the same place twice keeps the last cell.
ModWriter& ModWriter::set(int pattern, int row, int channel, const Cell& cell) {
    require(pattern >= 0 && pattern < 256, "pattern 0..255");
    require(row >= 0 && row < static_cast<int>(kRowsPerPattern), "row 0..63");
    require(channel >= 0 && channel < kMaxChannels, "channel 0..7");
    cells_[cellKey(pattern, row, channel)] = cell;
    return *this;
}

int ModWriter::storedPatternCount() const {
    if (patternCount_) {
        return *patternCount_;
    }
    // Entries past the song length count too: order(127, 2) alone makes three patterns.
    return *std::max_element(orders_.begin(), orders_.end()) + 1;
}

std::size_t ModWriter::sampleOffset() const {
    const std::size_t patternSize = kRowsPerPattern * static_cast<std::size_t>(channels_) * 4;
    return patternOffset() + static_cast<std::size_t>(storedPatternCount()) * patternSize;
}

std::vector<std::uint8_t> ModWriter::build() const {
    // Sized for header and patterns, so the writes by offset below stay inside it and unset cells
    // remain zero.
    std::vector<std::uint8_t> out(sampleOffset(), 0);

    putText(out, 0, title_, kTitleSize);
    for (int i = 0; i < instrumentCount(); ++i) {
        const Instrument& ins = instruments_[static_cast<std::size_t>(i)];
        const std::size_t at = kFirstInstrumentOffset + kInstrumentRecordSize * i;
        putText(out, at, ins.name, kNameSize);
        putWordBigEndian(out, at + 22, ins.lengthField());
        out[at + 24] = ins.finetune;
        out[at + 25] = ins.volume;
        putWordBigEndian(out, at + 26, ins.loopStart);
        putWordBigEndian(out, at + 28, ins.loopLength);
    }

    // Song length, restart position and the order table follow the last instrument record.
    const std::size_t song = kFirstInstrumentOffset + kInstrumentRecordSize * instrumentCount();
    // With 31 instruments song is 950, so the order table fills 952 to 1079, right up to the
    // signature; with 15 it is 470 and the table ends at 600.
    out[song] = songLength_;
    out[song + 1] = restartPosition_;
    std::copy(orders_.begin(), orders_.end(), out.begin() + static_cast<std::ptrdiff_t>(song + 2));
    if (layout_ == Layout::Instruments31) {
        std::copy(signature_.begin(), signature_.end(), out.begin() + 1080);
    }

    const int patterns = storedPatternCount();
    for (const auto& [key, cell] : cells_) {
        const int channel = key % kMaxChannels;
        const int row = (key / kMaxChannels) % static_cast<int>(kRowsPerPattern);
        const int pattern = key / kMaxChannels / static_cast<int>(kRowsPerPattern);
        // Such a cell would land in the next row's bytes. The test comes before the pattern test,
        // so it throws even for a pattern that is not stored.
        if (channel >= channels_) {
            throw std::logic_error("cell set on a channel beyond the channel count");
        }
        if (pattern >= patterns) {
            continue;  // a fixture that stores fewer patterns than it filled
        }
        const std::size_t at =
            patternOffset() + ((static_cast<std::size_t>(pattern) * kRowsPerPattern + row) *
                                   static_cast<std::size_t>(channels_) +
                               channel) *
                                  4;
        const auto bytes = encodeCell(cell);
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    }

    for (int i = 0; i < instrumentCount(); ++i) {
        const auto& data = instruments_[static_cast<std::size_t>(i)].data;
        // No padding goes between samples, so a length field that disagrees with its data shifts
        // where a reader looks for the later ones.
        out.insert(out.end(), data.begin(), data.end());
    }

    // A limit beyond the end changes nothing; the file is never padded up to it.
    if (truncateAt_ && *truncateAt_ < out.size()) {
        out.resize(*truncateAt_);
    }
    return out;
}

void ModWriter::writeFile(const std::filesystem::path& path) const {
    // Built before the file is opened, so an exception from build() leaves an existing file
    // untouched.
    const auto bytes = build();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, which leaves the stream in a failed state.
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace modwriter
