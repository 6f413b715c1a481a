// Readable asset sources: text files read line by line, and the error every check raises.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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

// A picture drawn in a source: the lines below its header line, taken as they are (a row may
// start with '#' or be blank).
struct Picture {
    std::vector<std::string> rows;
    int line = 0;  // the header line
};

// Reads a source of commands and pictures. Each data line (comments and blank lines are passed
// over) goes to `command` with its words and line number; when it returns a picture, the next
// `rows` lines are that picture's rows. A picture cut short by the end of the file fails with
// `endsEarly` at its header line.
void readPictures(
    const Source& source, int rows,
    const std::function<Picture*(const std::vector<std::string>& words, int line)>& command,
    const std::string& endsEarly);

using Bytes = std::vector<std::uint8_t>;

}  // namespace showdata
