/*
 * Turns the text of a song into a SongSource, or throws a SourceError at the first broken rule.
 * parseSong hands the text to a Parser used once: run cuts it into lines, strips comments, and
 * passes what is left to handle, which takes a line as a pattern row, an instrument parameter or a
 * keyword line. Parameters and rows land in the block opened last, so line order matters. Rules
 * that need the whole song, such as orders naming defined patterns, wait for finish.
 */
#include "song_source.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <sstream>

namespace composer {

namespace {

// Periods of the three octaves at finetune 0, lowest note first.
constexpr std::array<int, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  //
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  //
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// The index is the semitone within an octave and must keep the order of kPeriods, since notePeriod
// uses it as the offset there.
constexpr std::array<std::string_view, 12> kNoteNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                         "F#", "G-", "G#", "A-", "A#", "B-"};

std::string trim(std::string_view text) {
    std::size_t first = 0;
    // The cast matters: isspace is undefined for a negative char, which a byte above 127 can be. A
    // carriage return counts as space, so lines ending in CR LF parse the same.
    while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) {
        ++first;
    }
    std::size_t last = text.size();
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) {
        --last;
    }
    return std::string(text.substr(first, last - first));
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    std::string word;
    while (in >> word) {
        out.push_back(word);
    }
    return out;
}

// The words from `from` on, joined by single blanks (a name given after a number).
std::string wordsFrom(const std::vector<std::string>& w, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < w.size(); ++i) {
        out += (i > from ? " " : "") + w[i];
    }
    return out;
}

// Whether one of `items` (instrument recipes or patterns) already has the number.
template <typename Items>
bool numberTaken(const Items& items, int number) {
    for (const auto& item : items) {
        if (item.number == number) {
            return true;
        }
    }
    return false;
}

// Holds the state of one parse. It keeps only a view of the text, so the caller's text must
// outlive run, and run moves the song out, so an object serves one parse.
class Parser {
  public:
    Parser(std::string_view text, const std::string& fileName) : text_(text) {
        song_.fileName = fileName;
    }

    SongSource run() {
        std::size_t pos = 0;
        // With <= a last line without a newline is still handled, and empty text counts as one
        // empty line. When no newline is left, end becomes the text size and pos goes one past it,
        // which ends the loop.
        while (pos <= text_.size()) {
            const std::size_t end = std::min(text_.find('\n', pos), text_.size());
            ++lineNumber_;
            std::string_view raw = text_.substr(pos, end - pos);
            pos = end + 1;
            // A comment starts at a "#" at the start of the line or after a space; the "#" of
            // a sharp note (F#2) follows a letter.
            std::size_t hash = raw.find('#');
            while (hash != std::string_view::npos && hash > 0 && raw[hash - 1] != ' ' &&
                   raw[hash - 1] != '\t') {
                // Looks on past a sharp, so in "F#2 01 A04 # lead" the cut comes at the second
                // "#".
                hash = raw.find('#', hash + 1);
            }
            // Taken from the raw line, because trim removes the blanks that mark an instrument
            // parameter.
            const bool indented = !raw.empty() && (raw[0] == ' ' || raw[0] == '\t');
            const std::string line =
                trim(hash == std::string_view::npos ? raw : raw.substr(0, hash));
            // Blank and comment lines never reach handle, so they don't close an open block, but
            // they are counted for the messages.
            if (line.empty()) {
                continue;
            }
            handle(line, indented);
        }
        finish();
        return std::move(song_);
    }

  private:
    [[noreturn]] void fail(const std::string& rule) const {
        throw SourceError(song_.fileName + ":" + std::to_string(lineNumber_) + ": " + rule);
    }

    std::string where() const { return song_.fileName + ":" + std::to_string(lineNumber_); }

    // Parses the whole word or fails: from_chars stops at the first foreign character, so "12x"
    // leaves ptr short of the end and is refused, as are an empty word and a leading "+". Both
    // bounds are inclusive.
    int integer(const std::string& word, int low, int high, int base, const char* what) const {
        int value = 0;
        const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
        if (ec != std::errc() || ptr != word.data() + word.size() || value < low || value > high) {
            fail(std::string(what) + " must be " + (base == 16 ? "hexadecimal " : "") +
                 std::to_string(low) + ".." + std::to_string(high) + ", not \"" + word + "\"");
        }
        return value;
    }

    void handle(const std::string& line, bool indented) {
        // Tested before the indentation, so a row may be indented. The digit and the bar together
        // tell it from a keyword line.
        if (line[0] >= '0' && line[0] <= '9' && line.find('|') != std::string::npos) {
            if (pattern_ == nullptr) {
                fail("a pattern row outside a pattern block");
            }
            row(line);
            return;
        }
        const std::vector<std::string> w = words(line);
        // An indented line with no instrument open falls through and is read as a keyword line.
        if (indented && instrument_ != nullptr) {
            if (w.size() < 2) {
                fail("an instrument parameter needs a value: \"" + line + "\"");
            }
            if (instrument_->parameters.contains(w[0])) {
                fail("parameter \"" + w[0] + "\" given twice");
            }
            instrument_->parameters[w[0]] = {{w.begin() + 1, w.end()}, lineNumber_};
            return;
        }
        // A keyword line closes the open block, whichever kind it is; the instrument and pattern
        // branches then open their own.
        instrument_ = nullptr;
        pattern_ = nullptr;
        const std::string& key = w[0];
        if (key == "title") {
            // Cut from the line rather than joined from words, so runs of blanks inside the title
            // survive.
            song_.title = trim(std::string_view(line).substr(5));
            if (song_.title.size() > 20) {
                fail("the title holds at most 20 characters");
            }
        } else if (key == "channels" && w.size() == 2) {
            song_.channels = integer(w[1], 4, 8, 10, "the channel count");
            if (song_.channels % 2 != 0) {
                fail("the channel count must be 4, 6 or 8");
            }
            // Patterns size their cells by the channel count, and row computes its index from it;
            // a later change would put cells in the wrong place.
            if (!song_.patterns.empty()) {
                fail("the channel count must come before the first pattern");
            }
        } else if (key == "restart" && w.size() == 2) {
            // Only the range is checked here, as the orders may follow later; finish compares it
            // with their number.
            song_.restart = integer(w[1], 0, 127, 10, "the restart position");
        } else if (key == "orders" && w.size() >= 2) {
            // Appends, so several "orders" lines build one list.
            for (std::size_t i = 1; i < w.size(); ++i) {
                song_.orders.push_back(integer(w[i], 0, 63, 10, "an order entry"));
            }
        } else if (key == "instrument" && w.size() >= 3) {
            const int number = integer(w[1], 1, 31, 10, "the instrument number");
            if (numberTaken(song_.instruments, number)) {
                fail("instrument " + w[1] + " defined twice");
            }
            InstrumentRecipe recipe;
            recipe.number = number;
            recipe.line = lineNumber_;
            recipe.name = wordsFrom(w, 2);
            if (recipe.name.size() > 22) {
                fail("an instrument name holds at most 22 characters");
            }
            song_.instruments.push_back(std::move(recipe));
            instrument_ = &song_.instruments.back();
        } else if (key == "pattern" && w.size() >= 2) {
            const int number = integer(w[1], 0, 63, 10, "the pattern number");
            if (numberTaken(song_.patterns, number)) {
                fail("pattern " + w[1] + " defined twice");
            }
            PatternSource pattern;
            pattern.number = number;
            pattern.line = lineNumber_;
            pattern.name = wordsFrom(w, 2);
            pattern.cells.resize(modwriter::kRowsPerPattern *
                                 static_cast<std::size_t>(song_.channels));
            song_.patterns.push_back(std::move(pattern));
            pattern_ = &song_.patterns.back();
            // Below row 0, so a new pattern may start with any row.
            lastRow_ = -1;
        } else {
            fail("unknown line \"" + line + "\"");
        }
    }

    // "RR | C-2 01 A04 | --- .. ... | ..." with RR the decimal row number.
    void row(const std::string& line) {
        std::vector<std::string> fields;
        std::size_t pos = 0;
        while (true) {
            const std::size_t bar = line.find('|', pos);
            fields.push_back(trim(std::string_view(line).substr(
                pos, bar == std::string::npos ? std::string::npos : bar - pos)));
            if (bar == std::string::npos) {
                break;
            }
            pos = bar + 1;
        }
        // A closing bar leaves one empty field, which is not a cell. The line has at least one
        // bar, so the row number in fields[0] remains.
        if (!fields.empty() && fields.back().empty()) {
            fields.pop_back();
        }
        const int rowNumber = integer(fields[0], 0, 63, 10, "the row number");
        // Rows may be skipped, keeping their default cells, but not repeated or reordered.
        if (rowNumber <= lastRow_) {
            fail("rows must be listed in increasing order");
        }
        lastRow_ = rowNumber;
        if (static_cast<int>(fields.size()) - 1 != song_.channels) {
            fail("a row needs " + std::to_string(song_.channels) + " cells, this one has " +
                 std::to_string(fields.size() - 1));
        }
        for (int channel = 0; channel < song_.channels; ++channel) {
            // With 4 channels, row 2 channel 1 is cell 2 * 4 + 1 = 9.
            pattern_->cells[static_cast<std::size_t>(rowNumber * song_.channels + channel)] =
                cell(fields[static_cast<std::size_t>(channel) + 1]);
        }
    }

    // Dots or dashes leave a field at its default. "C-2 01 A04" gives period 428, instrument 1,
    // effect 10 and parameter 4.
    modwriter::Cell cell(const std::string& text) const {
        const std::vector<std::string> w = words(text);
        if (w.size() != 3) {
            fail(
                "a cell is \"note instrument effect\", e.g. \"C-2 01 A04\" or \"--- .. ...\", not "
                "\"" +
                text + "\"");
        }
        modwriter::Cell out;
        if (w[0] != "---") {
            out.period = static_cast<std::uint16_t>(notePeriod(w[0], where()));
        }
        if (w[1] != "..") {
            out.instrument = static_cast<std::uint8_t>(integer(w[1], 1, 31, 10, "an instrument"));
        }
        if (w[2] != "...") {
            // Checked first because "A4" would otherwise pass as effect 10 with parameter 4.
            if (w[2].size() != 3) {
                fail("an effect is three hexadecimal digits, not \"" + w[2] + "\"");
            }
            out.effect =
                static_cast<std::uint8_t>(integer(w[2].substr(0, 1), 0, 15, 16, "an effect"));
            out.param = static_cast<std::uint8_t>(
                integer(w[2].substr(1), 0, 255, 16, "an effect parameter"));
        }
        return out;
    }

    // Runs after the last line, so orders may name patterns defined further down. These messages
    // carry no line number, as they concern the whole song.
    void finish() {
        if (song_.orders.empty()) {
            throw SourceError(song_.fileName + ": the song needs an \"orders\" line");
        }
        for (int order : song_.orders) {
            const bool known =
                std::any_of(song_.patterns.begin(), song_.patterns.end(),
                            [&](const PatternSource& p) { return p.number == order; });
            if (!known) {
                throw SourceError(song_.fileName + ": the order list names pattern " +
                                  std::to_string(order) + ", which is not defined");
            }
        }
        // Positions count from 0: with three orders, 2 is the last valid restart.
        if (song_.restart >= static_cast<int>(song_.orders.size())) {
            throw SourceError(song_.fileName + ": the restart position lies past the order list");
        }
    }

    std::string_view text_;
    SongSource song_;
    int lineNumber_ = 0;
    int lastRow_ = -1;
    // This and pattern_ point at the last element of their vectors, so a push_back may invalidate
    // them; handle clears both before it adds a block. At most one is set.
    InstrumentRecipe* instrument_ = nullptr;
    PatternSource* pattern_ = nullptr;
};

}  // namespace

int notePeriod(std::string_view name, const std::string& where) {
    if (name.size() == 3 && name[2] >= '1' && name[2] <= '3') {
        for (std::size_t i = 0; i < kNoteNames.size(); ++i) {
            if (name.substr(0, 2) == kNoteNames[i]) {
                // F#2 has name index 6 and octave offset 12, so it reads kPeriods[18] = 302.
                return kPeriods[static_cast<std::size_t>(name[2] - '1') * 12 + i];
            }
        }
    }
    throw SourceError(where + ": \"" + std::string(name) +
                      "\" is not a note (C-1 .. B-3, sharps as C#2)");
}

SongSource parseSong(std::string_view text, const std::string& fileName) {
    return Parser(text, fileName).run();
}

}  // namespace composer
