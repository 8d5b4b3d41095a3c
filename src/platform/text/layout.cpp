#include "platform/text/layout.h"

#include <algorithm>

#include "platform/text/utf8.h"

namespace platform::text {

namespace {

struct Measured {
  GlyphMetrics glyph;
  float kern = 0;  // with the previous character of the same paragraph
};

// One pass at one size. False when the text does not fit (only looked at when `stopEarly`).
bool place(std::u32string_view text, const std::vector<Measured>& m, const LayoutSettings& s, int size,
           bool wrap, bool limitLines, TextLayout& out) {
  out.chars.clear();
  out.lines.clear();
  out.clamped = false;
  out.fontSize = size;
  out.metrics = s.font->lineMetrics(size);
  const float lineStep = out.metrics.lineHeight + s.spacingY;
  const float maxWidth = wrap && s.width > 0 ? s.width : 0;
  const float maxHeight = limitLines && s.height > 0 ? s.height : 0;
  bool fits = true;

  std::size_t i = 0;
  const std::size_t n = text.size();
  auto lineAllowed = [&](std::size_t lineCount) {
    if (s.maxLines > 0 && lineCount > static_cast<std::size_t>(s.maxLines)) return false;
    if (maxHeight > 0 && lineCount > 1 &&
        static_cast<float>(lineCount) * out.metrics.lineHeight + static_cast<float>(lineCount - 1) * s.spacingY >
            maxHeight + 0.01f)
      return false;
    return true;
  };

  while (i <= n) {
    if (!lineAllowed(out.lines.size() + 1)) {
      // What is left is left out; an empty last line after a final line break does not count.
      if (i < n) fits = false, out.clamped = true;
      break;
    }
    // Find where this line ends: [i, end) is placed, next starts the following line.
    float x = 0;
    std::size_t end = i, next = i;
    std::size_t breakEnd = 0, breakNext = 0;  // last break opportunity
    bool haveBreak = false;
    std::size_t j = i;
    for (; j < n && text[j] != '\n'; ++j) {
      const float kern = j > i ? m[j].kern : 0;
      const float step = kern + m[j].glyph.advance;
      const bool blank = isBlank(text[j]);
      if (maxWidth > 0 && !blank && j > i && x + step > maxWidth + 0.01f) break;
      x += step + s.spacingX;
      if (blank) {
        haveBreak = true;
        breakEnd = j;
        breakNext = j + 1;
      } else if (j + 1 < n && (breaksAnywhere(text[j]) || breaksAnywhere(text[j + 1]))) {
        haveBreak = true;
        breakEnd = breakNext = j + 1;
      }
    }
    if (j >= n || text[j] == '\n') {
      end = j;
      next = j + 1;
    } else if (haveBreak && breakEnd > i) {
      end = breakEnd;
      next = breakNext;
    } else {
      end = next = j;  // a word longer than the line breaks where it reached the edge
    }
    // Blanks that start a wrapped line are dropped, as they would be at its end.
    LayoutLine line{static_cast<std::uint32_t>(out.chars.size()), 0, 0};
    const float baseline = -(out.metrics.ascent + static_cast<float>(out.lines.size()) * lineStep);
    float pen = 0, width = 0;
    for (std::size_t k = i; k < end; ++k) {
      const float kern = k > i ? m[k].kern : 0;
      pen += kern;
      PlacedChar c;
      c.c = text[k];
      c.index = static_cast<std::uint32_t>(k);
      c.line = static_cast<int>(out.lines.size());
      c.x = pen;
      c.baseline = baseline;
      c.advance = m[k].glyph.advance;
      c.glyph = m[k].glyph;
      c.blank = isBlank(text[k]);
      out.chars.push_back(c);
      pen += c.advance;
      if (!c.blank) width = pen;
      pen += s.spacingX;
    }
    line.count = static_cast<std::uint32_t>(out.chars.size()) - line.first;
    line.width = width;
    out.lines.push_back(line);
    if (next > n) break;
    i = next;
    if (i == n && (n == 0 || text[n - 1] != '\n')) break;
    while (i < n && end != j && isBlank(text[i]) && text[i] != '\n') ++i;  // skip blanks after a wrap
  }

  out.width = 0;
  for (const LayoutLine& l : out.lines) out.width = std::max(out.width, l.width);
  const auto lineCount = static_cast<float>(out.lines.size());
  out.height = lineCount > 0 ? lineCount * out.metrics.lineHeight + (lineCount - 1) * s.spacingY : 0;
  if (maxWidth > 0 && out.width > maxWidth + 0.01f) fits = false;
  return fits;
}

void align(TextLayout& out, const LayoutSettings& s) {
  if (s.alignment == Alignment::Left) return;
  const float area = s.width > 0 && s.overflow != Overflow::ResizeFreely ? s.width : out.width;
  for (const LayoutLine& l : out.lines) {
    const float room = area - l.width;
    const float dx = s.alignment == Alignment::Center ? room / 2 : room;
    for (std::uint32_t k = l.first; k < l.first + l.count; ++k) out.chars[k].x += dx;
  }
}

}  // namespace

TextLayout layoutText(std::u32string_view text, const LayoutSettings& s) {
  TextLayout out;
  if (!s.font) return out;
  if (text.empty()) {
    out.fontSize = std::max(1, s.fontSize);
    out.metrics = s.font->lineMetrics(out.fontSize);
    return out;
  }
  const int asked = std::max(1, s.fontSize);
  const bool wrap = s.overflow != Overflow::ResizeFreely;
  const bool limitHeight = s.overflow == Overflow::ShrinkContent || s.overflow == Overflow::ClampContent;
  std::vector<Measured> m(text.size());
  auto measure = [&](int size) {
    char32_t prev = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
      const char32_t c = text[k];
      if (c == '\n') {
        prev = 0;
        continue;
      }
      m[k].glyph = s.font->glyph(c, size);
      m[k].kern = prev ? s.font->kerning(prev, c, size) : 0;
      prev = c;
    }
  };
  measure(asked);
  bool fits = place(text, m, s, asked, wrap, limitHeight, out);
  if (s.overflow == Overflow::ShrinkContent && !fits) {
    // Smaller sizes until everything fits; the smallest one is kept when nothing does.
    for (int size = asked - 1; size >= 1 && !fits; --size) {
      measure(size);
      fits = place(text, m, s, size, wrap, limitHeight, out);
    }
  }
  align(out, s);
  return out;
}

}  // namespace platform::text
