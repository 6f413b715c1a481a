// The show's built-in data: the title picture and its palette, the intro's colours, script and
// glyphs, the scroller's font image and its text. The bytes are made at build time from the
// readable sources in assets/show by the showdata tool, which also checks their formats. They are
// far data (see pc.hpp): the show reads them through pc::FarBytes.
#pragma once

#include <cstdint>

#include "pc/pc.hpp"

namespace show {

// 72 rows and a half row of 320 colour numbers, top row first; drawn from screen row 60.
extern const std::uint8_t TitlePicture[23200] PC_FAR_DATA;
// 256 colours of red, green, blue, 6-bit; entries 5..255 are loaded with the picture.
extern const std::uint8_t TitlePalette[768] PC_FAR_DATA;
// Colours 0..3 of the intro screen: black, dark grey, mid grey, white (6-bit components).
extern const std::uint8_t IntroColours[12] PC_FAR_DATA;
// The intro's byte code: letters, Wait (20h), Fade (FAh), ClearRedraw (FDh), Locate (FEh), End
// (FFh). The script takes 137 bytes; the rest of the 256 (all that an 8-bit position reaches)
// is End.
extern const std::uint8_t IntroScript[256] PC_FAR_DATA;
// 28 little-endian offsets (A..Z, full stop, exclamation mark), then the glyph bitmaps.
extern const std::uint8_t GlyphTable[56 + 4832] PC_FAR_DATA;
// An uncompressed IFF "PBM " image: 30 font cells of 18 x 18 pixels in a 550 x 18 picture.
extern const std::uint8_t ScrollFont[10724] PC_FAR_DATA;
// 121 rows of 17 characters (space, ! . : and a..z), no line ends.
extern const std::uint8_t ScrollText[2057] PC_FAR_DATA;

}  // namespace show
