// Readable asset sources: text files read line by line, and the error every check raises.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace showdata {

// One source file: its name as shown in messages and its lines without line ends.
struct Source {
    std::string name;
    std::vector<std::string> lines;
};

Source sourceFromText(std::string name, std::string_view text);
Source loadSource(const std::filesystem::path& path, std::string shownName);

// A broken rule in a source, with the file and 1-based line it concerns (0 when the rule is
// about the file as a whole). what() reads "file:line: rule".
class SourceError : public std::runtime_error {
  public:
    SourceError(const std::string& file, int line, const std::string& rule);
    const std::string& file() const { return file_; }
    int line() const { return line_; }
    const std::string& rule() const { return rule_; }

  private:
    std::string file_;
    int line_;
    std::string rule_;
};

[[noreturn]] void fail(const Source& source, int line, const std::string& rule);

// Splits a line at runs of spaces and tabs.
std::vector<std::string> words(std::string_view line);
// True for lines that carry no data: empty, only blanks, or starting with '#'.
bool isCommentOrBlank(std::string_view line);
// A decimal or 0x-prefixed hexadecimal number; fails with `what` naming the field.
long parseNumber(const Source& source, int line, const std::string& text, const std::string& what);

using Bytes = std::vector<std::uint8_t>;

}  // namespace showdata
