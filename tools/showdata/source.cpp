/*
 * Splits source text into lines and reads words, numbers and pictures from them. A line number is
 * the position in Source::lines plus one, which holds because splitting keeps blank lines too.
 * Broken rules are raised through fail, or by building a SourceError directly when a file cannot
 * be opened and no Source exists yet.
 */
#include "source.hpp"

#include <fstream>
#include <sstream>

namespace showdata {

Source sourceFromText(std::string name, std::string_view text) {
    Source source{std::move(name), {}};
    std::size_t start = 0;
    // An empty text gives no lines, and a final newline adds no empty one: "a\n\nb\n" becomes a,
    // an empty line and b.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        source.lines.push_back(std::move(line));
        start = end + 1;
    }
    return source;
}

Source loadSource(const std::filesystem::path& path, std::string shownName) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw SourceError(shownName, 0, "cannot open the file");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return sourceFromText(std::move(shownName), text.str());
}

SourceError::SourceError(const std::string& file, int line, const std::string& rule)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + rule),
      file_(file),
      line_(line),
      rule_(rule) {}

void fail(const Source& source, int line, const std::string& rule) {
    throw SourceError(source.name, line, rule);
}

std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        if (i > start) {
            out.emplace_back(line.substr(start, i - start));
        }
    }
    return out;
}

bool isCommentOrBlank(std::string_view line) {
    for (char c : line) {
        if (c == '#') {
            return true;
        }
        if (c != ' ' && c != '\t') {
            return false;
        }
    }
    return true;
}

long parseNumber(const Source& source, int line, const std::string& text, const std::string& what) {
    std::size_t used = 0;
    long value = 0;
    try {
        // Base 0 lets the prefix choose the base: 0x1F is 31, while a leading zero means octal, so
        // 010 is 8.
        value = std::stol(text, &used, 0);
    } catch (const std::exception&) {
        used = 0;
    }
    // stol stops at the first character it cannot use, so 12px gives 12 with used at 2, and the
    // length test refuses it.
    if (used == 0 || used != text.size()) {
        fail(source, line, what + " must be a number, not \"" + text + "\"");
    }
    return value;
}

void readPictures(
    const Source& source, int rows,
    const std::function<Picture*(const std::vector<std::string>& words, int line)>& command,
    const std::string& endsEarly) {
    Picture* open = nullptr;
    for (std::size_t i = 0; i < source.lines.size(); ++i) {
        const int line = static_cast<int>(i) + 1;
        const std::string& text = source.lines[i];
        // This must come before the comment test, or a row starting with '#' would be lost. The
        // old pointer is not used once command is called, so the callback may then move its
        // earlier pictures.
        if (open != nullptr && static_cast<int>(open->rows.size()) < rows) {
            open->rows.push_back(text);
            continue;
        }
        if (isCommentOrBlank(text)) {
            continue;
        }
        open = command(words(text), line);
        if (open != nullptr) {
            open->line = line;
        }
    }
    if (open != nullptr && static_cast<int>(open->rows.size()) < rows) {
        fail(source, open->line, endsEarly);
    }
}

}  // namespace showdata
