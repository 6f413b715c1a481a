// The intro's script interpreter on small scripts of its own, and the scroller's font cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "machine/machine.hpp"
#include "pc/pc.hpp"
#include "program/show/end_scroller.hpp"
#include "program/show/intro.hpp"
#include "program/show/show.hpp"
#include "program/show/show_data.hpp"
#include "program/startup/program_data.hpp"
#include "support/program_run.hpp"

namespace {

struct ScriptResult {
    std::uint16_t cursor;
    std::uint8_t scriptPos;
    std::uint64_t retraces;
    std::vector<std::uint8_t> screen;  // 64 KB of the window at A000h
};

// Runs `script` (padded to 256 bytes with End) from `start` on a fresh mode 13h screen.
ScriptResult runScript(std::vector<std::uint8_t> script, std::uint8_t start = 0,
                       bool keyWaiting = false) {
    std::uint8_t bytes[show::kScriptStorageBytes];
    std::fill(std::begin(bytes), std::end(bytes), show::script_op::kEnd);
    std::copy(script.begin(), script.end(), std::begin(bytes));
    machine::MachineConfig config = testsupport::testConfig();
    config.gf1.reset();
    machine::Machine m(config);
    if (keyWaiting) {
        m.keyboard().press(*machine::keyFromName("space"));
    }
    ScriptResult result{};
    m.run([&] {
        startup::resetProgramData();
        pc::biosSetVideoMode(0x13);
        show::introState.scriptPos = start;
        show::runScript(bytes);
        for (std::uint32_t i = 0; i < 0x10000; ++i) {
            result.screen.push_back(pc::readMemory(0xA000, i));
        }
    });
    result.cursor = show::introState.cursor;
    result.scriptPos = show::introState.scriptPos;
    result.retraces = m.vga().state().retraces;
    return result;
}

// Whether glyph A (11 x 16, entry 0) lies at screen offset `at`, rows 320 bytes apart, offsets
// wrapping at 64 KB.
::testing::AssertionResult glyphAAt(const ScriptResult& r, std::uint16_t at) {
    const unsigned offset = show::GlyphTable[0] | show::GlyphTable[1] << 8;
    const std::uint8_t* bitmap = show::GlyphTable + 56 + offset;
    for (unsigned y = 0; y < 16; ++y) {
        for (unsigned x = 0; x < 11; ++x) {
            const std::uint8_t b = bitmap[y * 11 + x];
            const auto where = static_cast<std::uint16_t>(at + 320 * y + x);
            if (b != 0 && r.screen[where] != b) {
                return ::testing::AssertionFailure()
                       << "glyph pixel (" << x << ", " << y << ") missing at offset " << where;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(IntroScript, CommandTailsAdvanceTheCursorAndOffsetsWrap) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> script;
        std::uint16_t glyphAt;
        std::uint16_t cursor;
        std::uint8_t scriptPos;
    };
    const Case cases[] = {
        // An unsupported byte is skipped and advances the cursor by 13 like a command.
        {"unsupported byte", {0xFE, 0x00, 0x00, 0x30, 'A', 0xFF}, 26, 39, 5},
        // Two Locates: only the last counts, plus 13; then A advances 13.
        {"two locates",
         {0xFE, 0x01, 0x00, 0xFE, 0x12, 0x34, 'A', 0xFF},
         0x1234 + 13,
         0x1234 + 26,
         7},
        // No clipping: the glyph continues past 65,535 at offset 0.
        {"wrap at 64 KB", {0xFE, 0xFF, 0xF0, 'A', 0xFF}, 65533, 10, 4},
    };
    for (const Case& c : cases) {
        const ScriptResult r = runScript(c.script);
        EXPECT_TRUE(glyphAAt(r, c.glyphAt)) << c.what;
        EXPECT_EQ(r.cursor, c.cursor) << c.what;
        EXPECT_EQ(r.scriptPos, c.scriptPos) << c.what;
        EXPECT_EQ(r.retraces, 0u) << c.what;
    }
}

TEST(IntroScript, ScriptPositionIsEightBitsWide) {
    // From byte 254: A, then Wait at 255 whose operand is byte 0, then End at byte 1.
    std::vector<std::uint8_t> script(256, 0xFF);
    script[254] = 'A';
    script[255] = 0x20;
    script[0] = 3;
    const ScriptResult r = runScript(script, 254);
    EXPECT_TRUE(glyphAAt(r, 0));
    EXPECT_EQ(r.retraces, 3u);
    EXPECT_EQ(r.scriptPos, 1);
}

TEST(IntroScript, WaitZeroWaits65536Retraces) {
    EXPECT_EQ(runScript({0x20, 0x00, 0xFF}).retraces, 65536u);
}

TEST(IntroScript, AWaitingKeyEndsTheScriptAfterTheFirstCommand) {
    const ScriptResult r = runScript({0xFE, 0x00, 0x00, 'A', 0xFF}, 0, true);
    EXPECT_EQ(r.scriptPos, 3);
    EXPECT_EQ(r.cursor, 13);
    for (std::uint8_t b : r.screen) {
        ASSERT_EQ(b, 0);
    }
}

TEST(ScrollFontCells, LettersAndPunctuationHaveTheirCellsAndOthersAreBlank) {
    struct Case {
        std::uint8_t character;
        unsigned cell;
    };
    const Case cases[] = {
        {'a', 0},  {'m', 12}, {'z', 25}, {'.', 26}, {':', 27},  {'!', 28},  {' ', 29},
        {'A', 29}, {'{', 29}, {'~', 29}, {'0', 29}, {0x00, 29}, {0xFF, 29},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(show::scrollFontCell(c.character), c.cell) << int{c.character};
    }
}

}  // namespace
