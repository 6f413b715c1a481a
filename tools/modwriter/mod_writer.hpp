// Builds MOD files in code, for loader and player fixtures and for tools.
//
// Every header field is written as the raw value given, so a fixture can state exactly what the
// file holds, malformed combinations included: a signature that disagrees with the channel count
// used for the patterns, a length field that disagrees with the sample data supplied, a file cut
// short. Multi-byte header fields are big-endian 16-bit words, as in the file format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace modwriter {

// The 31-instrument layout carries a 4-byte signature at offset 1080 and its patterns from 1084;
// the older 15-instrument layout has no signature and its patterns from 600.
enum class Layout { Instruments31, Instruments15 };

inline constexpr std::size_t kRowsPerPattern = 64;
inline constexpr std::size_t kHeaderSize31 = 1084;
inline constexpr std::size_t kHeaderSize15 = 600;

// One pattern cell as the player decodes it: instrument 1..31 (0 none), period 0..4095 (0 no
// note), effect 0..15 and its parameter.
struct Cell {
    std::uint8_t instrument = 0;
    std::uint16_t period = 0;
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
};

// The four file bytes of a cell: instrument high nibble and period bits 11..8, period bits 7..0,
// instrument low nibble and effect, parameter. Bits beyond the fields' widths are dropped.
std::array<std::uint8_t, 4> encodeCell(const Cell& cell);

struct Instrument {
    std::string name;                // up to 22 bytes, zero padded
    std::vector<std::uint8_t> data;  // sample bytes written after the patterns, exactly as given
    // The header's length field in words. Unset: data.size() / 2.
    std::optional<std::uint16_t> lengthWords;
    std::uint8_t finetune = 0;  // raw byte: 0..7 = +0..+7, 8..15 = -8..-1
    std::uint8_t volume = 64;   // raw byte
    // Raw header words: counted in words in the 31-instrument layout, taken as bytes by the
    // 15-instrument layout.
    std::uint16_t loopStart = 0;
    std::uint16_t loopLength = 0;

    // Sets the sample data from signed sample points.
    Instrument& samples(std::span<const std::int8_t> points);
    std::uint16_t lengthField() const;
};

class ModWriter {
  public:
    explicit ModWriter(Layout layout = Layout::Instruments31);

    Layout layout() const { return layout_; }
    int instrumentCount() const { return layout_ == Layout::Instruments31 ? 31 : 15; }
    std::size_t headerSize() const {
        return layout_ == Layout::Instruments31 ? kHeaderSize31 : kHeaderSize15;
    }

    // The four bytes at 1080 (31-instrument layout only; default "M.K."). Exactly four characters.
    ModWriter& signature(std::string_view fourBytes);
    // Channels per row for the pattern data (default 4), independent of the signature.
    ModWriter& channels(int count);
    ModWriter& title(std::string_view text);
    ModWriter& songLength(std::uint8_t length);
    ModWriter& restartPosition(std::uint8_t position);
    ModWriter& order(int position, std::uint8_t pattern);
    // Orders 0.. from the list; later positions keep their values.
    ModWriter& orders(std::initializer_list<std::uint8_t> patterns);
    // Number of patterns written. Default: the largest of all 128 order entries plus one.
    ModWriter& patternCount(int count);
    // Cuts the output after this many bytes (a file that ends early).
    ModWriter& truncateAt(std::size_t byteCount);

    // Instrument by its pattern-cell number, 1..31 (1..15 in the 15-instrument layout).
    Instrument& instrument(int number);
    const Instrument& instrument(int number) const;

    ModWriter& set(int pattern, int row, int channel, const Cell& cell);

    int channelCount() const { return channels_; }
    int storedPatternCount() const;
    // Byte offset of the pattern data and of the first sample's data in the built file.
    std::size_t patternOffset() const { return headerSize(); }
    std::size_t sampleOffset() const;

    std::vector<std::uint8_t> build() const;
    void writeFile(const std::filesystem::path& path) const;

  private:
    Layout layout_;
    std::array<std::uint8_t, 4> signature_{'M', '.', 'K', '.'};
    int channels_ = 4;
    std::string title_;
    std::uint8_t songLength_ = 1;
    std::uint8_t restartPosition_ = 0;
    std::array<std::uint8_t, 128> orders_{};
    std::optional<int> patternCount_;
    std::optional<std::size_t> truncateAt_;
    std::array<Instrument, 31> instruments_{};
    // Keyed by (pattern × 64 + row) × 8 + channel; cells not set are all zero.
    std::map<int, Cell> cells_;
};

}  // namespace modwriter
