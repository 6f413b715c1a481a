// The song source: a readable tracker-like text holding the song's instruments as synthesis
// recipes, its patterns as rows of cells and its order list. The format is described at the top of
// assets/music/glimsa.song.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mod_writer.hpp"

namespace composer {

// A broken source: the message names the file, the line and the rule.
class SourceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One `key value...` line of an instrument block.
struct RecipeParameter {
    std::vector<std::string> values;
    int line = 0;
};

struct InstrumentRecipe {
    int number = 0;  // 1..31, as in the pattern cells
    std::string name;
    int line = 0;
    std::map<std::string, RecipeParameter> parameters;
};

struct PatternSource {
    int number = 0;
    std::string name;
    int line = 0;
    // 64 rows × channel count cells, row by row; rows the source does not list are empty.
    std::vector<modwriter::Cell> cells;
};

struct SongSource {
    std::string fileName;
    std::string title;
    int channels = 4;
    int restart = 0;
    std::vector<int> orders;
    std::vector<InstrumentRecipe> instruments;
    std::vector<PatternSource> patterns;
};

// The finetune-0 period of a note name such as "C-1", "F#2" or "B-3" (three octaves); throws
// SourceError for anything else.
int notePeriod(std::string_view name, const std::string& where);

SongSource parseSong(std::string_view text, const std::string& fileName);

}  // namespace composer
