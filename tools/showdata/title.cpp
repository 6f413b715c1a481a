// The title picture and its palette. The palette is a list of colour ramps; the picture is
// rendered from a logo recipe: a letter mask in coarse cells, smoothed while scaled up, lit as a
// bevelled chrome face with a dark outline and a drop shadow, over thin gradient bars.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

#include "showdata.hpp"

namespace showdata {
namespace {

constexpr int Width = 320;
constexpr int Rows = 72;                // full rows; a half row of 160 follows
constexpr int FirstPictureColour = 5;   // 1..3 are the intro's letters, 4 is never loaded
constexpr int LastPictureColour = 250;  // 251..255 are not dimmed by the fade

struct Range {
    int first = 0;
    int last = -1;
    int line = 0;
    int size() const { return last - first + 1; }
    // Entry at fraction t (0..1) of the range.
    int at(double t) const {
        // Clamping lets callers add offsets that push t past either end. For the range 10..14, t =
        // 0.5 gives 10 + lround(0.5 * 4) = 12.
        t = std::clamp(t, 0.0, 1.0);
        return first + static_cast<int>(std::lround(t * (size() - 1)));
    }
};

// The position of a name here is the index into Recipe::roles, and renderLogo reads the same array
// through Role, so both lists must keep the same order.
const std::array<const char*, 8> RoleNames{"face-sky", "face-ground", "light", "dark",
                                           "outline",  "shadow",      "glint", "bar"};
enum Role { FaceSky, FaceGround, Light, Dark, Outline, Shadow, Glint, Bar };

struct Recipe {
    int scale = 1;
    int originX = 0;
    int originY = 0;
    int slant = 0;  // one pixel to the right per `slant` rows upward; 0 for upright letters
    int bevel = 3;
    int shadowX = 3;
    int shadowY = 3;
    int horizon = 50;  // percent of the letter height where the chrome's sky meets its ground
    std::array<Range, 8> roles{};
    struct BarSpec {
        int row, height;
    };
    std::vector<BarSpec> bars;
    struct GlintSpec {
        int x, y, size;
    };
    std::vector<GlintSpec> glints;
    std::vector<std::string> mask;
    // Header line of the mask, kept so that renderLogo can report a logo that does not fit the
    // picture.
    int maskLine = 0;
};

Recipe parseRecipe(const Source& source) {
    Recipe r;
    bool inMask = false;
    for (std::size_t i = 0; i < source.lines.size(); ++i) {
        int line = static_cast<int>(i) + 1;
        const std::string& text = source.lines[i];
        if (inMask) {
            if (!text.empty() && text[0] == '|') {
                // A lone bar is both first and last character, so the length test is needed before
                // the two ends are cut off.
                if (text.size() < 2 || text.back() != '|') {
                    fail(source, line, "a mask row is written between bars");
                }
                std::string row = text.substr(1, text.size() - 2);
                if (!r.mask.empty() && row.size() != r.mask[0].size()) {
                    fail(source, line, "every mask row must be as wide as the first");
                }
                for (char c : row) {
                    if (c != '.' && c != '#') {
                        fail(source, line, "mask cells are '#' (letter) or '.' (background)");
                    }
                }
                r.mask.push_back(row);
                continue;
            }
            // The first line without a leading bar ends the mask and is then handled as an
            // ordinary recipe line, so commands may follow the mask.
            inMask = false;
        }
        if (isCommentOrBlank(text)) {
            continue;
        }
        std::vector<std::string> w = words(text);
        auto number = [&](std::size_t k, const char* what) {
            if (k >= w.size()) {
                fail(source, line, "\"" + w[0] + "\" is missing its " + what);
            }
            return static_cast<int>(parseNumber(source, line, w[k], what));
        };
        // Checks the number of values after the keyword, so surplus words are refused as well as
        // missing ones.
        auto count = [&](std::size_t n) {
            if (w.size() != n + 1) {
                fail(source, line, "\"" + w[0] + "\" takes " + std::to_string(n) + " numbers");
            }
        };
        if (w[0] == "scale") {
            count(1);
            r.scale = number(1, "scale");
            if (r.scale != 1 && r.scale != 2 && r.scale != 4) {
                fail(source, line, "the mask scale must be 1, 2 or 4");
            }
        } else if (w[0] == "origin") {
            count(2);
            r.originX = number(1, "x");
            r.originY = number(2, "y");
        } else if (w[0] == "slant") {
            count(1);
            r.slant = number(1, "slant");
        } else if (w[0] == "bevel") {
            count(1);
            r.bevel = number(1, "bevel width");
        } else if (w[0] == "shadow") {
            count(2);
            r.shadowX = number(1, "x offset");
            r.shadowY = number(2, "y offset");
        } else if (w[0] == "horizon") {
            count(1);
            r.horizon = number(1, "horizon");
        } else if (w[0] == "colours") {
            if (w.size() != 4) {
                fail(source, line, "\"colours\" takes a role and a first and last colour");
            }
            auto it = std::find(RoleNames.begin(), RoleNames.end(), w[1]);
            if (it == RoleNames.end()) {
                fail(source, line, "unknown colour role \"" + w[1] + "\"");
            }
            Range range{number(2, "first colour"), number(3, "last colour"), line};
            if (range.first < FirstPictureColour || range.last > LastPictureColour ||
                range.last < range.first) {
                fail(source, line,
                     "picture colours must lie within 5..250 (1..3 are the intro's letters, 4 is "
                     "never loaded, 251..255 do not fade)");
            }
            r.roles[static_cast<std::size_t>(it - RoleNames.begin())] = range;
        } else if (w[0] == "bar") {
            count(2);
            r.bars.push_back({number(1, "row"), number(2, "height")});
        } else if (w[0] == "glint") {
            count(3);
            r.glints.push_back({number(1, "x"), number(2, "y"), number(3, "size")});
        } else if (w[0] == "mask") {
            count(0);
            inMask = true;
            r.maskLine = line;
        } else {
            fail(source, line, "unknown recipe line \"" + w[0] + "\"");
        }
    }
    for (std::size_t k = 0; k < r.roles.size(); ++k) {
        // Real lines are counted from 1, so 0 can stand for a role that was never given.
        if (r.roles[k].line == 0) {
            fail(source, 0, std::string("the colour role \"") + RoleNames[k] + "\" is not given");
        }
    }
    if (r.mask.empty()) {
        fail(source, 0, "the recipe has no mask");
    }
    return r;
}

using Grid = std::vector<std::vector<bool>>;

// Scale2x (EPX): doubles a bitmap, rounding off single-step diagonals.
Grid scale2x(const Grid& in) {
    // Reading in[0] needs at least one row, which parseRecipe ensures by refusing a recipe without
    // a mask.
    int h = static_cast<int>(in.size());
    int w = static_cast<int>(in[0].size());
    auto at = [&](int x, int y) {
        // Cells beyond the edge count as background, so letters touching the mask's border are
        // smoothed like the others.
        return x >= 0 && y >= 0 && x < w && y < h ? static_cast<bool>(in[y][x]) : false;
    };
    Grid out(2 * h, std::vector<bool>(2 * w));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool p = at(x, y), a = at(x, y - 1), b = at(x + 1, y), c = at(x - 1, y),
                 d = at(x, y + 1);
            bool e0 = p, e1 = p, e2 = p, e3 = p;
            // Each quarter takes the colour of its two adjoining neighbours when they agree and
            // the other two sides do not continue that shape. With an empty p, a and c set and b
            // and d empty, just the top left quarter is filled, which softens the inner corner of
            // a step.
            if (c == a && c != d && a != b) {
                e0 = a;
            }
            if (a == b && a != c && b != d) {
                e1 = b;
            }
            if (d == c && d != b && c != a) {
                e2 = c;
            }
            if (b == d && b != a && d != c) {
                e3 = d;
            }
            out[2 * y][2 * x] = e0;
            out[2 * y][2 * x + 1] = e1;
            out[2 * y + 1][2 * x] = e2;
            out[2 * y + 1][2 * x + 1] = e3;
        }
    }
    return out;
}

// Paints in layers, each over the one before: bars, outline and shadow, letters, glints. It needs
// a picture of at least Width * Rows bytes and writes nothing beyond row 71, so the half row keeps
// the zeros buildTitle put there.
void renderLogo(const Source& source, const Recipe& r, Bytes& picture) {
    Grid cells(r.mask.size(), std::vector<bool>(r.mask[0].size()));
    for (std::size_t y = 0; y < r.mask.size(); ++y) {
        for (std::size_t x = 0; x < r.mask[y].size(); ++x) {
            cells[y][x] = r.mask[y][x] == '#';
        }
    }
    // Every pass doubles both sides, so scale 4 runs twice, scale 2 once and scale 1 leaves the
    // cells as drawn.
    for (int s = r.scale; s > 1; s /= 2) {
        cells = scale2x(cells);
    }
    int mh = static_cast<int>(cells.size());
    int mw = static_cast<int>(cells[0].size());

    // The letter mask on the picture, slanted to the right towards the top.
    std::vector<int> inside(Width * Rows, 0);
    // Start values that the first letter pixel replaces. The final pair spans the letters without
    // outline or shadow and sets the vertical gradients below.
    int top = Rows, bottom = -1;
    for (int y = 0; y < mh; ++y) {
        // The bottom row stays in place and higher rows move right. With 40 rows and a slant of 4,
        // the top row shifts by 39 / 4 = 9 pixels.
        int shift = r.slant > 0 ? (mh - 1 - y) / r.slant : 0;
        for (int x = 0; x < mw; ++x) {
            if (!cells[y][x]) {
                continue;
            }
            int px = r.originX + x + shift;
            int py = r.originY + y;
            // Letters must keep one pixel clear on each side (x 1..318, y 1..70), which leaves
            // room for the outline ring inside the picture.
            if (px < 1 || px >= Width - 1 || py < 1 || py >= Rows - 1) {
                fail(source, r.maskLine,
                     "the logo leaves the 320 x 72 picture (mask cell row " +
                         std::to_string(y / r.scale) + ", column " + std::to_string(x / r.scale) +
                         ")");
            }
            inside[py * Width + px] = 1;
            top = std::min(top, py);
            bottom = std::max(bottom, py);
        }
    }
    auto in = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < Width && y < Rows && inside[y * Width + x] != 0;
    };

    // Distance from the outside, in thirds of a pixel (3-4 chamfer).
    constexpr int Far = 1 << 20;
    std::vector<int> dist(Width * Rows);
    for (int i = 0; i < Width * Rows; ++i) {
        // Letter pixels start at a value far above any real distance, yet small enough that adding
        // a step cost cannot overflow. Background pixels are the zeros from which distances grow.
        dist[i] = inside[i] ? Far : 0;
    }
    auto relax = [&](int x, int y, int dx, int dy, int cost) {
        int nx = x + dx, ny = y + dy;
        // A neighbour beyond the picture counts as outside the letter, at distance 0.
        int nd = nx >= 0 && ny >= 0 && nx < Width && ny < Rows ? dist[ny * Width + nx] : 0;
        dist[y * Width + x] = std::min(dist[y * Width + x], nd + cost);
    };
    // Two sweeps are needed: this one carries distances from the left and above, the next from the
    // right and below. The scan directions matter, since each pixel builds on neighbours already
    // updated in the same sweep. Across the middle of a long upright stem 5 pixels wide the result
    // is 3, 6, 9, 6, 3.
    for (int y = 0; y < Rows; ++y) {
        for (int x = 0; x < Width; ++x) {
            if (inside[y * Width + x]) {
                relax(x, y, -1, 0, 3), relax(x, y, 0, -1, 3), relax(x, y, -1, -1, 4),
                    relax(x, y, 1, -1, 4);
            }
        }
    }
    for (int y = Rows - 1; y >= 0; --y) {
        for (int x = Width - 1; x >= 0; --x) {
            if (inside[y * Width + x]) {
                relax(x, y, 1, 0, 3), relax(x, y, 0, 1, 3), relax(x, y, 1, 1, 4),
                    relax(x, y, -1, 1, 4);
            }
        }
    }

    // A blurred mask gives the surface normal of the bevel.
    constexpr int Blur = 3;
    // Counts letter pixels in the 7 x 7 square around a point, giving 0..49. Differences between
    // neighbouring counts point towards the inside of the letter.
    auto blurred = [&](int x, int y) {
        int sum = 0;
        for (int dy = -Blur; dy <= Blur; ++dy) {
            for (int dx = -Blur; dx <= Blur; ++dx) {
                sum += in(x + dx, y + dy) ? 1 : 0;
            }
        }
        return sum;
    };

    const Range& sky = r.roles[FaceSky];
    const Range& ground = r.roles[FaceGround];
    const Range& light = r.roles[Light];
    const Range& dark = r.roles[Dark];
    const Range& outline = r.roles[Outline];
    const Range& shadow = r.roles[Shadow];
    const Range& glint = r.roles[Glint];
    const Range& bar = r.roles[Bar];

    // Background bars: bright in the middle, fading towards both sides.
    for (const auto& b : r.bars) {
        for (int y = b.row; y < b.row + b.height; ++y) {
            // Checked row by row while drawing, so a bar whose height is 0 or less draws nothing
            // and raises no error.
            if (y < 0 || y >= Rows) {
                fail(source, 0, "a bar leaves the picture");
            }
            for (int x = 0; x < Width; ++x) {
                // Measured from 159.5, between the two middle columns, so both halves mirror each
                // other: t is about 0.997 at x = 159 and 160 and about 0.003 at the edges. The
                // smoothstep below eases both ends; t = 0.25 becomes 0.156.
                double t = 1.0 - std::abs(x - (Width - 1) / 2.0) / (Width / 2.0);
                picture[y * Width + x] = static_cast<std::uint8_t>(bar.at(t * t * (3 - 2 * t)));
            }
        }
    }

    // Outline ring and drop shadow.
    std::vector<int> body(inside);
    for (int y = 0; y < Rows; ++y) {
        for (int x = 0; x < Width; ++x) {
            if (!in(x, y)) {
                bool edge = false;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        edge = edge || in(x + dx, y + dy);
                    }
                }
                body[y * Width + x] = edge ? 2 : 0;
            }
        }
    }
    auto bodyAt = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < Width && y < Rows ? body[y * Width + x] : 0;
    };
    for (int y = 0; y < Rows; ++y) {
        for (int x = 0; x < Width; ++x) {
            int k = y * Width + x;
            if (body[k] == 2) {
                picture[k] = static_cast<std::uint8_t>(outline.first);
            } else if (body[k] == 0 && bodyAt(x - r.shadowX, y - r.shadowY) != 0) {
                // Runs from 0 at the letters' top to 1 at the shadow of their bottom row, and the
                // range is read backwards, from its last colour at the top to its first at the
                // bottom. The outline's own shadow can fall just past these ends, where Range::at
                // clamps.
                double t = static_cast<double>(y - top) / std::max(1, bottom + r.shadowY - top);
                picture[k] = static_cast<std::uint8_t>(shadow.at(1.0 - t));
            }
        }
    }

    // The letters: bevel lit from the top left, chrome face inside.
    double height = std::max(1, bottom - top);
    double horizon = r.horizon / 100.0;
    for (int y = 0; y < Rows; ++y) {
        for (int x = 0; x < Width; ++x) {
            int k = y * Width + x;
            if (!inside[k]) {
                continue;
            }
            // Distances are in thirds of a pixel, so a bevel of 3 covers values up to 9, three
            // pixels in from a straight edge.
            if (dist[k] <= 3 * r.bevel) {
                int gx = blurred(x + 1, y) - blurred(x - 1, y);
                int gy = blurred(x, y + 1) - blurred(x, y - 1);
                double len = std::sqrt(2.0 * (gx * gx + gy * gy));
                // The cosine of the angle between the inward direction and the down-right
                // diagonal, from -1 to 1. A left edge has gx > 0 and gy = 0, so s is about 0.71
                // and it is lit; a right edge gets -0.71 and takes the dark range. Where the
                // counts balance, s is 0 and the light range is used.
                double s = len > 0 ? (gx + gy) / len : 0.0;
                // The outermost pixel of the bevel is the rim: a little brighter when lit,
                // darker when not, which sharpens the edge against the outline.
                double rim = dist[k] <= 3 ? 0.15 : 0.0;
                picture[k] =
                    static_cast<std::uint8_t>(s >= 0 ? light.at(s + rim) : dark.at(-s + rim));
            } else {
                double t = (y - top) / height;
                picture[k] = static_cast<std::uint8_t>(
                    t < horizon ? sky.at(t / horizon) : ground.at((t - horizon) / (1.0 - horizon)));
            }
        }
    }

    // Glints: four-pointed stars, brightest at the centre, over whatever lies below.
    for (const auto& g : r.glints) {
        for (int d = -g.size; d <= g.size; ++d) {
            // Dividing by size + 1 keeps the tips above fraction 0: a glint of size 2 uses 1, 2/3
            // and 1/3 from the centre outwards.
            int c = glint.at(1.0 - static_cast<double>(std::abs(d)) / (g.size + 1));
            for (auto [x, y] : {std::pair{g.x + d, g.y}, std::pair{g.x, g.y + d}}) {
                if (x < 0 || y < 0 || x >= Width || y >= Rows) {
                    fail(source, 0, "a glint leaves the picture");
                }
                std::uint8_t& p = picture[y * Width + x];
                // Where two glints cross, the higher colour index stays, so their order in the
                // recipe does not matter. A pixel outside the glint range is overwritten whatever
                // its index.
                bool brighterGlint = p >= glint.first && p <= glint.last && p > c;
                if (!brighterGlint) {
                    p = static_cast<std::uint8_t>(c);
                }
            }
        }
    }
}

}  // namespace

// Builds the palette first, recording which colours the ramps define, then renders the logo and
// compares the colours it used with that record. Colours in no ramp stay black, which is accepted
// as long as the picture does not use them; colour 0 needs no ramp.
TitleAssets buildTitle(const Source& logo, const Source& paletteSource) {
    TitleAssets title;
    title.palette.assign(TitlePaletteBytes, 0);
    std::array<bool, 256> defined{};
    for (std::size_t i = 0; i < paletteSource.lines.size(); ++i) {
        int line = static_cast<int>(i) + 1;
        const std::string& text = paletteSource.lines[i];
        if (isCommentOrBlank(text)) {
            continue;
        }
        std::vector<std::string> w = words(text);
        if (w[0] != "ramp" || w.size() != 9) {
            fail(paletteSource, line,
                 "expected \"ramp FIRST LAST R G B R G B\" (6-bit components)");
        }
        std::array<long, 8> v{};
        for (int k = 0; k < 8; ++k) {
            v[k] = parseNumber(paletteSource, line, w[1 + k],
                               k < 2 ? "a colour number" : "a colour component");
        }
        // Together these tests keep both ends within 0..255, so the indices into defined and the
        // palette below stay in bounds.
        if (v[0] < 0 || v[1] > 255 || v[1] < v[0]) {
            fail(paletteSource, line, "a ramp runs from a colour to a later one within 0..255");
        }
        for (int k = 2; k < 8; ++k) {
            if (v[k] < 0 || v[k] > 63) {
                fail(paletteSource, line, "palette components are 6-bit: 0..63");
            }
        }
        long n = v[1] - v[0];
        for (long c = v[0]; c <= v[1]; ++c) {
            if (defined[c]) {
                fail(paletteSource, line, "colour " + std::to_string(c) + " is in two ramps");
            }
            defined[c] = true;
            for (int k = 0; k < 3; ++k) {
                long a = v[2 + k], b = v[5 + k];
                // Linear blend in whole numbers, with n / 2 added to round to nearest. A component
                // going from 0 to 63 over colours 10..14 has n = 4, so colour 11 gets (0 * 3 + 63
                // * 1 + 2) / 4 = 16. Both ends come out exact. A ramp of one colour takes its
                // first triple, which also avoids dividing by zero.
                long value = n == 0 ? a : (a * (n - (c - v[0])) + b * (c - v[0]) + n / 2) / n;
                title.palette[3 * c + k] = static_cast<std::uint8_t>(value);
            }
        }
    }

    Recipe recipe = parseRecipe(logo);
    title.picture.assign(TitlePictureBytes, 0);
    renderLogo(logo, recipe, title.picture);

    for (int c = 0; c < 256; ++c) {
        bool used = std::find(title.picture.begin(), title.picture.end(), c) != title.picture.end();
        if (used && c != 0 && !defined[c]) {
            fail(paletteSource, 0,
                 "the picture uses colour " + std::to_string(c) + ", which no ramp defines");
        }
    }
    checkTitle(logo.name, title);
    return title;
}

// Works on finished bytes alone, without the recipe, and throws at the first broken rule. The
// sizes are tested first because the messages and the half row test derive positions from the
// index.
void checkTitle(const std::string& name, const TitleAssets& title) {
    if (title.picture.size() != TitlePictureBytes || title.palette.size() != TitlePaletteBytes) {
        throw SourceError(name, 0, "the picture must be 23200 bytes and the palette 768");
    }
    for (std::size_t i = 0; i < title.picture.size(); ++i) {
        int c = title.picture[i];
        if (c != 0 && (c < FirstPictureColour || c > LastPictureColour)) {
            throw SourceError(name, 0,
                              "picture pixel " + std::to_string(i % Width) + "," +
                                  std::to_string(i / Width) + " has colour " + std::to_string(c) +
                                  "; the picture may use colour 0 and 5..250 only");
        }
        // Index 72 * 320 = 23040 is where the full rows end; the remaining 160 bytes are the half
        // row.
        if (i >= static_cast<std::size_t>(Rows * Width) && c != 0) {
            throw SourceError(name, 0, "the half row (row 72) must be colour 0");
        }
    }
    for (std::size_t i = 0; i < title.palette.size(); ++i) {
        // Three bytes make one colour, so i / 3 in the message is the colour number: byte 31
        // belongs to colour 10.
        if (title.palette[i] > 63) {
            throw SourceError(
                name, 0, "palette colour " + std::to_string(i / 3) + " has a component above 63");
        }
    }
}

}  // namespace showdata
