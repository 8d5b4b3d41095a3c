#pragma once
// Lays a text out in a rectangle: advances and kerning from the font, word wrapping (CJK
// characters may break anywhere), line limits, alignment, spacing and the overflow modes.
// Text space: x to the right from the left edge of the text area, y up from its top edge
// (every line lies below 0).
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/text/font.h"

namespace platform::text {

enum class Overflow { ShrinkContent, ClampContent, ResizeFreely, ResizeHeight };
enum class Alignment { Left, Center, Right };

struct LayoutSettings {
  const Font* font = nullptr;  // required
  int fontSize = 20;
  // The area the text is laid into; 0 or less: no limit that way.
  float width = 0;
  float height = 0;
  Overflow overflow = Overflow::ShrinkContent;
  int maxLines = 0;  // 0: no limit
  Alignment alignment = Alignment::Left;
  float spacingX = 0;
  float spacingY = 0;
};

struct PlacedChar {
  char32_t c = 0;
  std::uint32_t index = 0;  // position in the text, in characters
  int line = 0;
  float x = 0;         // the pen, alignment applied
  float baseline = 0;  // y of the line's baseline
  float advance = 0;
  GlyphMetrics glyph;  // box relative to the pen
  bool blank = false;  // takes room, draws nothing
};

struct LayoutLine {
  std::uint32_t first = 0;  // index into TextLayout::chars
  std::uint32_t count = 0;
  float width = 0;
};

struct TextLayout {
  std::vector<PlacedChar> chars;  // every character that was placed (line breaks are not)
  std::vector<LayoutLine> lines;
  int fontSize = 0;      // the size used (smaller than asked when shrunk)
  float width = 0;       // widest line
  float height = 0;      // all lines with their spacing
  LineMetrics metrics;   // at fontSize
  bool clamped = false;  // some characters did not fit and were left out
};

TextLayout layoutText(std::u32string_view text, const LayoutSettings& settings);

}  // namespace platform::text
