#include "show_run.hpp"

#include <algorithm>
#include <cstdio>

#include "host/builtin_module.hpp"
#include "program/show/show_data.hpp"
#include "program/startup/run_sequence.hpp"
#include "support/program_run.hpp"

namespace showtest {

using machine::Frame;

ShowRun runShow(const std::set<std::uint64_t>& frames, const std::set<std::uint64_t>& dacRetraces,
                const std::function<void(machine::Machine&)>& prepare, bool card) {
    machine::MachineConfig config = testsupport::testConfig();
    if (card) {
        // No folder holds a glimsa.mod: the built-in module is served.
        config.dos.directory = GLIMSA_SOURCE_DIR "/src/show";
        config.dos.builtinModule = host::builtinModule();
    } else {
        config.gf1.reset();
    }
    machine::Machine m(config);
    if (!card) {
        // The answer to the no-card prompt, at power-on: the key wait takes it without moving
        // the clock, and keys scheduled later stay for the show.
        const machine::Key y = *machine::keyFromName("y");
        m.keyboard().schedulePress(0, y);
        m.keyboard().scheduleRelease(0, y);
    }
    ShowRun run;
    m.addRetraceListener([&](std::uint64_t retrace) {
        // Frame N is complete at the start of retrace N + 1.
        if (frames.count(retrace - 1) != 0) {
            m.vga().composeFrame(run.frames[retrace - 1]);
        }
        if (dacRetraces.count(retrace) != 0) {
            run.dacAtRetrace[retrace] = m.vga().state().dac;
        }
    });
    if (prepare) {
        prepare(m);
    }
    run.status = m.run(startup::glimsaMain);
    run.retraces = m.vga().state().retraces;
    m.vga().composeFrame(run.last);
    run.keyLeft = m.keyboard().peekKey();
    return run;
}

void holdKey(machine::Machine& m, std::uint64_t down, std::uint64_t up, const char* name) {
    const auto key = machine::keyFromName(name);
    m.keyboard().schedulePress(machine::vga_timing::retraceStartNs(down), *key);
    m.keyboard().scheduleRelease(machine::vga_timing::retraceStartNs(up), *key);
}

std::uint32_t wide(unsigned v) {
    return (v << 2) | (v >> 4);
}

std::uint32_t rgb6(unsigned r, unsigned g, unsigned b) {
    return wide(r) << 16 | wide(g) << 8 | wide(b);
}

namespace {

// The intro's letter widths and cursor advances: 11/13 normal, 5/6 for I, full stop and
// exclamation mark, 17/18 for M and W.
unsigned glyphWidth(std::uint8_t c) {
    if (c == 'I' || c == '.' || c == '!') {
        return 5;
    }
    if (c == 'M' || c == 'W') {
        return 17;
    }
    return 11;
}
unsigned glyphAdvance(std::uint8_t c) {
    return glyphWidth(c) == 11 ? 13 : glyphWidth(c) + 1;
}
unsigned glyphEntry(std::uint8_t c) {
    return c == '.' ? 26 : c == '!' ? 27 : c - 'A';
}

// Words of one script line: letters at the given script bytes, each word followed by a Wait (13
// pixels of cursor advance); the line starts 13 pixels right of its Locate position.
void addLine(std::vector<Word>& words, unsigned row, unsigned locateColumn,
             std::initializer_list<std::pair<unsigned, unsigned>> spans) {
    unsigned column = locateColumn + 13;
    for (const auto& [first, count] : spans) {
        words.push_back({row, column, first, count});
        for (unsigned i = 0; i < count; ++i) {
            column += glyphAdvance(show::IntroScript[first + i]);
        }
        column += 13;
    }
}

}  // namespace

const std::vector<Word>& introWords() {
    static const std::vector<Word> words = [] {
        std::vector<Word> w;
        addLine(w, 73, 0, {{29, 2}, {33, 5}, {40, 4}, {46, 5}, {53, 2}});
        addLine(w, 103, 0, {{60, 4}, {66, 3}, {71, 3}, {76, 5}, {83, 2}});
        addLine(w, 73, 0, {{91, 6}, {99, 3}, {104, 6}, {112, 2}, {116, 5}});
        addLine(w, 103, 104, {{129, 5}});
        return w;
    }();
    return words;
}

Frame introPicture(bool dark, unsigned dim, const std::vector<unsigned>& words) {
    // Screen colours: 0-3 from IntroColours, 4 the mode's default (never on screen), the
    // picture's colours from TitlePalette lowered by `dim` (5-250 only).
    std::array<std::uint32_t, 256> colours{};
    for (unsigned c = 0; c < 256; ++c) {
        if (c < 4) {
            colours[c] = rgb6(show::IntroColours[c * 3], show::IntroColours[c * 3 + 1],
                              show::IntroColours[c * 3 + 2]);
        } else if (!dark && c >= 5) {
            const unsigned d = c <= 250 ? dim : 0;
            auto lower = [d](unsigned v) { return v > d ? v - d : 0; };
            colours[c] =
                rgb6(lower(show::TitlePalette[c * 3]), lower(show::TitlePalette[c * 3 + 1]),
                     lower(show::TitlePalette[c * 3 + 2]));
        }
    }
    // 320 x 200 colour numbers: the picture from row 60 (72 rows and the left half of row 132).
    std::vector<std::uint8_t> screen(64000, 0);
    std::copy(show::TitlePicture, show::TitlePicture + 23200, screen.begin() + 60 * 320);
    for (unsigned index : words) {
        const Word& word = introWords()[index];
        unsigned column = word.column;
        for (unsigned i = 0; i < word.letters; ++i) {
            const std::uint8_t c = show::IntroScript[word.firstByte + i];
            const unsigned entry = glyphEntry(c);
            const unsigned offset = show::GlyphTable[entry * 2] | show::GlyphTable[entry * 2 + 1]
                                                                      << 8;
            const std::uint8_t* bitmap = show::GlyphTable + 56 + offset;
            for (unsigned y = 0; y < 16; ++y) {
                for (unsigned x = 0; x < glyphWidth(c); ++x) {
                    const std::uint8_t b = bitmap[y * glyphWidth(c) + x];
                    if (b != 0) {
                        screen[(word.row + y) * 320 + column + x] = b;
                    }
                }
            }
            column += glyphAdvance(c);
        }
    }
    Frame frame;
    for (unsigned line = 0; line < 400; ++line) {
        for (unsigned x = 0; x < 320; ++x) {
            frame.pixels[line * 320 + x] = colours[screen[line / 2 * 320 + x]];
        }
    }
    return frame;
}

std::uint8_t scrollPixel(unsigned textPos, unsigned line, unsigned x) {
    // Margins of 7 pixels, then 17 cells of 18 pixels.
    if (x < 7 || x >= 7 + 17 * 18) {
        return 0;
    }
    const std::uint8_t ch = show::ScrollText[textPos + (x - 7) / 18];
    unsigned cell = 29;  // space
    if (ch >= 'a' && ch <= 'z') {
        cell = ch - 'a';
    } else if (ch == '.') {
        cell = 26;
    } else if (ch == ':') {
        cell = 27;
    } else if (ch == '!') {
        cell = 28;
    }
    return show::ScrollFont[824 + 550 * line + 18 * cell + (x - 7) % 18];
}

Frame scrollerPicture(std::uint64_t pass) {
    std::array<std::uint32_t, 256> colours{};
    for (unsigned c = 0; c < 255; ++c) {
        const std::uint8_t* cmap = show::ScrollFont + 48 + c * 3;
        colours[c] = rgb6(cmap[0] >> 2, cmap[1] >> 2, cmap[2] >> 2);
    }
    Frame frame;
    for (unsigned line = 0; line < 400; ++line) {
        // The line written by pass q. Pass 1 writes the empty buffer; from pass 2 on the text
        // rows at 17, 34, ... follow, 18 passes each, showing pixel lines 1..17 and then 0.
        const std::int64_t q = static_cast<std::int64_t>(pass) - 399 + line;
        for (unsigned x = 0; x < 320; ++x) {
            std::uint8_t colour = 0;
            if (q >= 2) {
                const auto k = static_cast<unsigned>(q - 2);
                const unsigned textPos = 17 * (k / 18 + 1);
                const unsigned pixelLine = (k % 18 + 1) % 18;
                colour = scrollPixel(textPos, pixelLine, x);
            }
            frame.pixels[line * 320 + x] = colours[colour];
        }
    }
    return frame;
}

std::string firstDifference(const Frame& got, const Frame& want) {
    for (unsigned i = 0; i < got.pixels.size(); ++i) {
        if (got.pixels[i] != want.pixels[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "pixel (%u, %u): got %06X, want %06X", i % 320,
                          i / 320, got.pixels[i], want.pixels[i]);
            return text;
        }
    }
    return "";
}

}  // namespace showtest
