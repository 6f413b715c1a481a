// The show's built-in assets, built from their readable sources and checked against the formats
// the show relies on. Every builder throws SourceError naming the source line and the rule that a
// source breaks; the check functions test finished bytes and name the asset and byte offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "source.hpp"

namespace showdata {

// --- Sizes the show is built around
// ---------------------------------------------------------------

inline constexpr std::size_t TitlePictureBytes = 23200;  // 72 rows and a half row of 320
inline constexpr std::size_t TitlePaletteBytes = 768;
inline constexpr std::size_t IntroColoursBytes = 12;
inline constexpr std::size_t IntroScriptBytes = 137;
// The script's storage in the program: every position its 8-bit index can form, the bytes after
// the script filled with End.
inline constexpr std::size_t IntroScriptStorageBytes = 256;
inline constexpr std::uint8_t IntroScriptEndCode = 0xFF;
inline constexpr std::size_t GlyphTableBytes = 56 + 4832;
inline constexpr std::size_t ScrollFontBytes = 10724;
inline constexpr std::size_t ScrollTextBytes = 2057;

// --- Title picture and palette (logo recipe + palette ramps)
// --------------------------------------

struct TitleAssets {
    Bytes picture;  // TitlePictureBytes
    Bytes palette;  // TitlePaletteBytes
};
TitleAssets buildTitle(const Source& logo, const Source& palette);
// Picture colours 0 and 5..250 only, half row colour 0, palette components 0..63.
void checkTitle(const std::string& name, const TitleAssets& title);

// --- Intro glyphs and colours
// -----------------------------------------------------------------------

struct IntroFont {
    Bytes glyphTable;    // GlyphTableBytes
    Bytes introColours;  // IntroColoursBytes
};
IntroFont buildIntroFont(const Source& font);
// Glyph width (pixels) of an intro character: 11, 5 for I . !, 17 for M W; 0 if not drawable.
int introGlyphWidth(char c);

// --- Intro script -------------------------------------------------------------------------------

Bytes assembleIntroScript(const Source& script);
// Retraces the intro takes without a key: the dark pause plus every Wait and Fade of `script`.
long introRetraces(const Bytes& script);

// --- Scroller font and text ---------------------------------------------------------------------

Bytes buildScrollFont(const Source& font);
void checkScrollFont(const std::string& name, const Bytes& iff);
Bytes buildScrollText(const Source& text);

// --- All of it
// ------------------------------------------------------------------------------------

struct ShowData {
    TitleAssets title;
    IntroFont introFont;
    Bytes introScript;
    Bytes scrollFont;
    Bytes scrollText;
};
// Reads the sources from `assetDir` (file names as in assets/show) and builds every asset.
ShowData buildShowData(const std::filesystem::path& assetDir);
// The C++ source that defines the show's data tables.
std::string showDataCpp(const ShowData& data);

}  // namespace showdata
