// The intro script: assembled from one command per line, then held to the exact command sequence
// and timing of the show's intro (what is drawn where and for how many retraces).
#include <array>
#include <string>

#include "showdata.hpp"

namespace showdata {
namespace {

// Assembles the script in three passes: parseLine turns the command lines into Commands, these are
// compared one by one with IntroSteps, and the accepted list is encoded to bytes while a pen
// position is followed. Because the table settles the operations, waits, positions and the length
// and shape of the words, the letters are what the source is free to choose. introRetraces then
// reads the finished bytes back and adds up their running time, so encoder and reader must agree
// on operand sizes.
constexpr std::uint8_t WaitCode = 0x20;
constexpr std::uint8_t FadeCode = 0xFA;
constexpr std::uint8_t ClearRedrawCode = 0xFD;
constexpr std::uint8_t LocateCode = 0xFE;
constexpr std::uint8_t EndCode = IntroScriptEndCode;

constexpr long DarkPauseRetraces = 530;
constexpr long FadeRetraces = 60;  // 15 steps of 4 retraces
// This is 530 for the dark pause, 60 for the fade and 1396 for the 21 waits in IntroSteps;
// changing a wait there means changing this sum as well.
constexpr long IntroTotalRetraces = 1986;
constexpr int ScreenWidth = 320;

enum class Op { Locate, Wait, Fade, ClearRedraw, End, Word };
// The shape a word must have: capital letters only; three full stops and three letters; or
// capital letters closed by an exclamation mark.
enum class WordShape { Letters, Ellipsis, Exclaim };

struct Step {
    Op op;
    int value = 0;  // Locate offset, Wait retraces, Word length
    WordShape shape = WordShape::Letters;
};

constexpr Step locate(int offset) {
    return {Op::Locate, offset};
}
constexpr Step wait(int n) {
    return {Op::Wait, n};
}
constexpr Step word(int length, WordShape shape = WordShape::Letters) {
    return {Op::Word, length, shape};
}

// The intro in order: a pause over the bright picture, the fade, two lines of five words, the
// wipe, a line of five words and the closing word.
constexpr std::array IntroSteps{
    locate(0), wait(195), locate(0), wait(255), locate(0), wait(70), locate(0), wait(255),
    locate(0), wait(36), Step{Op::Fade},
    // Row 73.
    locate(23360), word(2), wait(34), word(5), wait(34), word(4), wait(34), word(5), wait(34),
    word(2), wait(34),
    // Row 103.
    locate(32960), word(4), wait(34), word(3), wait(34), word(3), wait(30), word(5), wait(5),
    word(2), wait(167), Step{Op::ClearRedraw},
    // Row 73 again.
    locate(23360), word(6, WordShape::Ellipsis), wait(11), word(3), wait(20), word(6), wait(20),
    word(2), wait(18), word(5, WordShape::Exclaim), wait(26),
    // Row 103, column 104.
    locate(0), locate(33064), word(5, WordShape::Exclaim), wait(50), Step{Op::End}};

// Keeps the source line beside the step, since comments and blank lines are dropped and a
// command's index no longer tells where it stood.
struct Command {
    Step step;
    std::string text;  // a word's letters
    int line;
};

const char* opName(Op op) {
    switch (op) {
        case Op::Locate:
            return "locate";
        case Op::Wait:
            return "wait";
        case Op::Fade:
            return "fade";
        case Op::ClearRedraw:
            return "clearredraw";
        case Op::End:
            return "end";
        case Op::Word:
            return "word";
    }
    return "?";
}

// Splits a locate back into row and column, so 33064 becomes "locate 103 104". A word is described
// by length and shape, because the table holds no letters.
std::string describe(const Step& step) {
    std::string out = opName(step.op);
    switch (step.op) {
        case Op::Locate:
            out += ' ';
            out += std::to_string(step.value / ScreenWidth);
            out += ' ';
            out += std::to_string(step.value % ScreenWidth);
            break;
        case Op::Wait:
            out += ' ';
            out += std::to_string(step.value);
            break;
        case Op::Word:
            out = "a word of ";
            out += std::to_string(step.value);
            out += " characters";
            if (step.shape == WordShape::Ellipsis) {
                out += " (three full stops, then three letters)";
            } else if (step.shape == WordShape::Exclaim) {
                out += " ending in an exclamation mark";
            }
            break;
        default:
            break;
    }
    return out;
}

Command parseLine(const Source& source, int line, const std::vector<std::string>& w) {
    const std::string& name = w[0];
    auto operands = [&](std::size_t n) {
        if (w.size() != n + 1) {
            fail(source, line,
                 "\"" + name + "\" takes " + std::to_string(n) + " operand" + (n == 1 ? "" : "s"));
        }
    };
    if (name == "locate") {
        long offset = 0;
        if (w.size() == 2) {
            offset = parseNumber(source, line, w[1], "the locate offset");
        } else {
            operands(2);
            long row = parseNumber(source, line, w[1], "the locate row");
            long column = parseNumber(source, line, w[2], "the locate column");
            // Checked before the sum, because column 400 of row 0 would otherwise pass as column
            // 80 of row 1.
            if (column < 0 || column >= ScreenWidth) {
                fail(source, line, "the locate column must be 0..319");
            }
            offset = row * ScreenWidth + column;
        }
        // Covers both forms and also bounds the row, which has no check of its own: row 204,
        // column 255 gives 65535, the last offset that fits, and a negative row gives -1 or less.
        if (offset < 0 || offset > 0xFFFF) {
            fail(source, line, "the locate offset must fit in 16 bits (0..65535)");
        }
        return {{Op::Locate, static_cast<int>(offset)}, {}, line};
    }
    if (name == "wait") {
        operands(1);
        long n = parseNumber(source, line, w[1], "the wait count");
        // Zero is refused because introRetraces counts an operand of 0 as 65536 retraces.
        if (n < 1 || n > 255) {
            fail(source, line, "a wait count must be 1..255 retraces (one operand byte)");
        }
        return {{Op::Wait, static_cast<int>(n)}, {}, line};
    }
    if (name == "fade" || name == "clearredraw" || name == "end") {
        operands(0);
        Op op = name == "fade" ? Op::Fade : name == "end" ? Op::End : Op::ClearRedraw;
        return {{op}, {}, line};
    }
    if (name == "word") {
        operands(1);
        const std::string& text = w[1];
        for (char c : text) {
            if (introGlyphWidth(c) == 0) {
                fail(source, line,
                     std::string("'") + c +
                         "' has no intro glyph: words hold capital letters A-Z, '.' and '!'");
            }
        }
        WordShape shape = WordShape::Letters;
        // rfind with position 0 tests just the start of the text. The leading stops win over a
        // closing '!', so "...ABC!" counts as Ellipsis and is then refused by the loop below at
        // its '!'.
        if (text.rfind("...", 0) == 0) {
            shape = WordShape::Ellipsis;
        } else if (text.back() == '!') {
            shape = WordShape::Exclaim;
        }
        // Marks the end of the part that must be capitals: for "HELLO!" the loop covers 0..4, for
        // "...ABC" it covers 3..5. The stored length is that of the whole text, 6 in both cases.
        std::size_t letters = text.size();
        std::size_t first = shape == WordShape::Ellipsis ? 3 : 0;
        if (shape == WordShape::Exclaim) {
            --letters;
        }
        for (std::size_t i = first; i < letters; ++i) {
            if (text[i] < 'A' || text[i] > 'Z') {
                fail(source, line,
                     "\"" + text +
                         "\": full stops only as a leading \"...\" and '!' only at the end");
            }
        }
        return {{Op::Word, static_cast<int>(text.size()), shape}, text, line};
    }
    fail(source, line,
         "unknown command \"" + name + "\" (locate, wait, fade, clearredraw, word, end)");
}

// For a word, value is the length, so two different words of five letters count as the same step.
bool sameStep(const Step& a, const Step& b) {
    return a.op == b.op && a.value == b.value && (a.op != Op::Word || a.shape == b.shape);
}

}  // namespace

Bytes assembleIntroScript(const Source& source) {
    std::vector<Command> commands;
    for (std::size_t i = 0; i < source.lines.size(); ++i) {
        if (!isCommentOrBlank(source.lines[i])) {
            int line = static_cast<int>(i) + 1;
            commands.push_back(parseLine(source, line, words(source.lines[i])));
        }
    }
    int lastLine = static_cast<int>(source.lines.size());

    // The command sequence, one step at a time, so that a message names the first wrong line.
    for (std::size_t i = 0; i < IntroSteps.size(); ++i) {
        if (i >= commands.size()) {
            fail(source, lastLine,
                 "the script stops early: command " + std::to_string(i + 1) + " should be " +
                     describe(IntroSteps[i]));
        }
        if (!sameStep(commands[i].step, IntroSteps[i])) {
            fail(source, commands[i].line,
                 "command " + std::to_string(i + 1) + " is " + describe(commands[i].step) +
                     " where the intro's sequence needs " + describe(IntroSteps[i]));
        }
    }
    if (commands.size() > IntroSteps.size()) {
        fail(source, commands[IntroSteps.size()].line, "nothing may follow \"end\"");
    }

    // Bytes, and the pen position: every word must stay on its line (no wrap past column 319).
    Bytes bytes;
    unsigned cursor = 0;
    for (const Command& c : commands) {
        switch (c.step.op) {
            case Op::Locate:
                bytes.push_back(LocateCode);
                // The offset goes out high byte first, unlike the glyph table's: 23360 becomes
                // 0x5B, 0x40.
                bytes.push_back(static_cast<std::uint8_t>(c.step.value >> 8));
                bytes.push_back(static_cast<std::uint8_t>(c.step.value & 0xFF));
                cursor = static_cast<unsigned>(c.step.value);
                break;
            case Op::Wait:
                bytes.push_back(WaitCode);
                bytes.push_back(static_cast<std::uint8_t>(c.step.value));
                break;
            case Op::Fade:
                bytes.push_back(FadeCode);
                break;
            case Op::ClearRedraw:
                bytes.push_back(ClearRedrawCode);
                break;
            case Op::End:
                bytes.push_back(EndCode);
                break;
            case Op::Word:
                for (char ch : c.text) {
                    int width = introGlyphWidth(ch);
                    // Tests the drawn width, not the advance: an 11-pixel letter at column 309
                    // ends on column 319 and fits, one at column 310 does not. The third line is
                    // the tightest: with 11-pixel letters throughout, its closing '!' would start
                    // at column 317 and miss by two pixels, so that line needs a narrow I.
                    if (cursor % ScreenWidth + static_cast<unsigned>(width) > ScreenWidth) {
                        fail(source, c.line,
                             "\"" + c.text + "\" runs past column 319 of its line at '" + ch + "'");
                    }
                    bytes.push_back(static_cast<std::uint8_t>(ch));
                    // The advance is 13 for the 11-wide class, 6 for the 5-wide and 18 for the
                    // 17-wide.
                    cursor += static_cast<unsigned>(width == 11 ? 13 : width + 1);
                }
                continue;  // the letters' own advance replaces the 13 of other commands
        }
        // Commands other than words move the pen by 13, a locate included: "locate 73 0" puts the
        // first letter at column 13, and a wait between two words adds 13 pixels to the gap.
        cursor += 13;
    }

    // The matched steps already settle both size and time: 10 locates, 21 waits, 3 single codes
    // and 62 characters make 30 + 42 + 3 + 62 = 137 bytes. These two checks therefore react to a
    // change in the table or the encoding.
    if (bytes.size() != IntroScriptBytes) {
        fail(source, 0,
             "the script assembles to " + std::to_string(bytes.size()) + " bytes, not " +
                 std::to_string(IntroScriptBytes));
    }
    long retraces = introRetraces(bytes);
    if (retraces != IntroTotalRetraces) {
        fail(source, 0,
             "the intro takes " + std::to_string(retraces) + " retraces, not " +
                 std::to_string(IntroTotalRetraces));
    }
    return bytes;
}

// Starts from the dark pause, which has no code in the script, and adds the waits and the fade;
// letters, locates and ClearRedraw cost nothing.
long introRetraces(const Bytes& script) {
    long total = DarkPauseRetraces;
    for (std::size_t pos = 0; pos < script.size() && pos < 256; ++pos) {
        std::uint8_t b = script[pos];
        if (b == EndCode) {
            return total;
        }
        // Stepping over the operand keeps a wait count from being read as a code. A wait code in
        // the last byte, with no operand, adds nothing.
        if (b == WaitCode && pos + 1 < script.size()) {
            std::uint8_t n = script[++pos];
            total += n == 0 ? 65536 : n;
        } else if (b == FadeCode) {
            total += FadeRetraces;
        } else if (b == LocateCode) {
            // Skips both offset bytes, either of which could equal a code: a low byte of 0x20
            // would look like a wait.
            pos += 2;
        }
    }
    return -1;  // no End within 256 bytes: the script never ends
}

}  // namespace showdata
