// The scroll text: 121 rows of 17 characters written between bars, one row per line, and held
// to the section layout of the credits: title, closing words, credits, greetings, farewell.
#include <array>
#include <string>

#include "showdata.hpp"

namespace showdata {
namespace {

// Reads the rows between bars, checks them against the section table and joins them into one block
// of bytes. buildScrollText first settles the shape and characters of the rows, then their number,
// and after that addresses rows by index; the later checks depend on this order, since they index
// without bounds checks. Small lambdas classify a single row as blank, a name or a role row, and
// the switch over Sections combines them into the rule for a kind.
constexpr int Columns = 17;
constexpr int Rows = 121;

bool allowed(char c) {
    return c == ' ' || c == '!' || c == '.' || c == ':' || (c >= 'a' && c <= 'z');
}

// A row of spaces gives an empty string, which isBlank relies on. For "  ab " a is 2 and the last
// letter is at 3, so 3 - 2 + 1 = 2 characters remain.
std::string trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) {
        return {};
    }
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

bool isLetters(const std::string& s) {
    if (s.empty()) {
        return false;
    }
    for (char c : s) {
        if (c < 'a' || c > 'z') {
            return false;
        }
    }
    return true;
}

// What a row of the text is meant to be.
enum class Kind { Blank, Title, Text, Spaced, Heading, Roles, Platform7, Platform33 };

struct Section {
    // Both bounds are inclusive, so 13..24 is twelve rows. Title, Spaced and Heading look at first
    // alone, so a section of those kinds must be one row long.
    int first;
    int last;
    Kind kind;
    const char* what;
};

// Rows 0..120 by section; rows not listed are blank.
constexpr std::array<Section, 14> Sections{{
    {2, 2, Kind::Title, "the title word with an exclamation mark"},
    {4, 6, Kind::Text, "the sentence announcing the end and its makers"},
    {8, 8, Kind::Spaced, "the maker's name, letter-spaced"},
    {11, 11, Kind::Heading, "the credits heading"},
    {13, 24, Kind::Roles, "the credits: three roles with three or four names each"},
    {27, 27, Kind::Heading, "the greetings heading"},
    {29, 36, Kind::Platform7, "the first platform word and seven group names"},
    {38, 71, Kind::Platform33, "the second platform word and 33 group names"},
    {74, 78, Kind::Text, "the special greetings"},
    {81, 83, Kind::Text, "the pointer to the accompanying text file"},
    {86, 86, Kind::Text, "the farewell"},
    {88, 88, Kind::Spaced, "the maker's name again, letter-spaced"},
    {89, 120, Kind::Blank, "the blank tail"},
    {0, 1, Kind::Blank, "the blank start"},
}};

struct Row {
    std::string text;
    int line;
};

}  // namespace

Bytes buildScrollText(const Source& source) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < source.lines.size(); ++i) {
        int line = static_cast<int>(i) + 1;
        const std::string& text = source.lines[i];
        if (text.empty() || text[0] != '|') {
            if (!isCommentOrBlank(text)) {
                fail(source, line, "a text row is written between bars: |17 characters|");
            }
            continue;
        }
        if (text.size() != Columns + 2 || text.back() != '|') {
            // The row is not stored yet, so the number of rows so far is its own index.
            fail(source, line,
                 "row " + std::to_string(rows.size()) +
                     " must hold exactly 17 characters between its bars");
        }
        std::string row = text.substr(1, Columns);
        for (char c : row) {
            if (!allowed(c)) {
                fail(source, line,
                     std::string("row ") + std::to_string(rows.size()) + ": character '" + c +
                         "' is not in the scroller font (space ! . : a-z)");
            }
        }
        rows.push_back({row, line});
    }
    // Has to hold before the checks below, which index rows 0..120. The byte count is 121 * 17 =
    // 2057.
    if (rows.size() != Rows) {
        fail(source, 0,
             "the text has " + std::to_string(rows.size()) + " rows, not 121 (2057 bytes)");
    }

    auto broken = [&](int r, const std::string& what, const std::string& rule) {
        fail(source, rows[r].line, "row " + std::to_string(r) + " (" + what + "): " + rule);
    };
    auto isBlank = [&](int r) { return trim(rows[r].text).empty(); };
    // A name row: right-aligned, with blank columns before it.
    auto isName = [&](int r) {
        // The last column must be filled, so a row with a trailing space is no name. The leading
        // space keeps names apart from role rows, which begin with a letter.
        const std::string& t = rows[r].text;
        return t[0] == ' ' && t[Columns - 1] != ' ' && !isBlank(r);
    };
    // A role or platform row: a word at the left, full stops running to the row's end or to a
    // right-aligned name. Returns the number of names on it (0 or 1), or -1 if it is not one.
    auto roleNames = [&](int r) {
        const std::string& t = rows[r].text;
        std::size_t i = 0;
        while (i < t.size() && t[i] >= 'a' && t[i] <= 'z') {
            ++i;
        }
        std::size_t dots = i;
        while (i < t.size() && t[i] == '.') {
            ++i;
        }
        if (dots == 0 || i == dots) {
            return -1;
        }
        if (i == t.size()) {
            return 0;
        }
        // "music.........abc" has a character straight after the stops and one in the last column,
        // so it gives 1. With twelve stops after "music" the row is full and has already given 0;
        // a space after the stops gives -1.
        return t[i] != ' ' && t[Columns - 1] != ' ' ? 1 : -1;
    };

    // Marks the rows that belong to a section. Those left null are the gaps, rows 3, 7, 9 and 10
    // among them.
    std::array<const Section*, Rows> sectionOf{};
    for (const Section& s : Sections) {
        for (int r = s.first; r <= s.last; ++r) {
            sectionOf[r] = &s;
        }
    }
    for (int r = 0; r < Rows; ++r) {
        if (sectionOf[r] == nullptr && !isBlank(r)) {
            broken(r, "a gap between sections", "must be blank");
        }
    }

    for (const Section& s : Sections) {
        switch (s.kind) {
            case Kind::Blank:
                for (int r = s.first; r <= s.last; ++r) {
                    if (!isBlank(r)) {
                        broken(r, s.what, "must be blank");
                    }
                }
                break;
            case Kind::Title: {
                std::string t = trim(rows[s.first].text);
                if (t.size() < 2 || t.back() != '!' || !isLetters(t.substr(0, t.size() - 1))) {
                    broken(s.first, s.what, "must be one word of letters ending in '!'");
                }
                break;
            }
            case Kind::Text:
                for (int r = s.first; r <= s.last; ++r) {
                    if (isBlank(r)) {
                        broken(r, s.what, "must not be blank");
                    }
                }
                break;
            case Kind::Spaced: {
                std::string t = trim(rows[s.first].text);
                bool ok = t.size() >= 3;
                for (std::size_t i = 0; i < t.size(); ++i) {
                    // Letters sit at even positions and spaces at odd ones, so "a b c" passes. Two
                    // spaces in a row would put a space on an even position and fail.
                    ok = ok && (i % 2 == 0 ? (t[i] >= 'a' && t[i] <= 'z') : t[i] == ' ');
                }
                if (!ok) {
                    broken(s.first, s.what, "must be letters parted by single spaces");
                }
                // Compared after trimming, so the two rows may be indented differently. Row 8 is
                // checked earlier because its section comes first in the table.
                if (s.first == 88 && t != trim(rows[8].text)) {
                    broken(s.first, s.what, "must repeat row 8");
                }
                break;
            }
            case Kind::Heading: {
                const std::string& t = rows[s.first].text;
                std::string tt = trim(t);
                // The first '.', '!' or ':' must be the final character, which leaves room for one
                // colon, at the end. Spaces between words are allowed.
                if (t[0] == ' ' || tt.size() < 2 || tt.back() != ':' ||
                    tt.find_first_of(".!:") != tt.size() - 1) {
                    broken(s.first, s.what, "must start at the left and end with a colon");
                }
                break;
            }
            case Kind::Roles:
            case Kind::Platform7:
            case Kind::Platform33: {
                // Blocks: a role row, then its right-aligned names; blank rows part blocks.
                std::vector<int> blockNames;
                std::vector<int> blockRow;
                bool afterBlank = true;
                for (int r = s.first; r <= s.last; ++r) {
                    if (isBlank(r)) {
                        afterBlank = true;
                        continue;
                    }
                    int names = roleNames(r);
                    // A role word opens a block with 0 or 1 names, depending on whether a name
                    // shares its row. It may follow another block directly, since afterBlank is
                    // not tested here.
                    if (names >= 0) {
                        blockNames.push_back(names);
                        blockRow.push_back(r);
                    } else if (isName(r) && !blockNames.empty() && !afterBlank) {
                        // Reached when a word came earlier in the section and no blank row lies
                        // just above, so the name counts for the nearest word before it.
                        ++blockNames.back();
                    } else if (isName(r)) {
                        broken(r, s.what, "a name must follow its role word without a blank row");
                    } else {
                        broken(r, s.what,
                               "must be a word with full stops running to a name or the row's "
                               "end, or a right-aligned name");
                    }
                    afterBlank = false;
                }
                // Refuses a section whose first row is blank. The empty test comes first because
                // blockRow[0] needs an element.
                if (blockRow.empty() || blockRow[0] != s.first) {
                    broken(s.first, s.what, "the section must start with its role word");
                }
                if (s.kind == Kind::Roles) {
                    if (blockRow.size() != 3) {
                        broken(s.first, s.what,
                               "holds " + std::to_string(blockRow.size()) + " roles, not 3");
                    }
                    for (std::size_t b = 0; b < blockRow.size(); ++b) {
                        // A word row with a name on it starts the count at 1, so two or three name
                        // rows may follow it.
                        if (blockNames[b] < 3 || blockNames[b] > 4) {
                            broken(blockRow[b], s.what,
                                   "this role has " + std::to_string(blockNames[b]) +
                                       " names, not 3 or 4");
                        }
                    }
                } else {
                    // The sections leave just enough room: 29..36 is 8 rows, one for a bare word
                    // and 7 for names, and 38..71 is 34 rows for 1 + 33. A name on the word's own
                    // row frees one row, which must be the last, as a name after a blank row is
                    // refused.
                    int want = s.kind == Kind::Platform7 ? 7 : 33;
                    if (blockRow.size() != 1 || blockNames[0] != want) {
                        broken(
                            s.first, s.what,
                            "must be one platform word and " + std::to_string(want) +
                                " names; found " + std::to_string(blockRow.size()) + " words and " +
                                std::to_string(blockNames.empty() ? 0 : blockNames[0]) + " names");
                    }
                }
                break;
            }
        }
    }

    Bytes bytes;
    // Rows are joined without bars or separators, so row r starts at byte 17 * r, row 8 at 136.
    for (const Row& row : rows) {
        bytes.insert(bytes.end(), row.text.begin(), row.text.end());
    }
    return bytes;
}

}  // namespace showdata
