#pragma once
// Fonts as the layout sees them: per-character metrics at a pixel size, kerning between two
// characters and the line metrics. Three kinds:
//   - BitmapFont: glyphs baked at one size (metrics, offsets, advances, kerning pairs, line
//     height, as a font template lists them), scaled to other sizes;
//   - a dynamic font read from a TrueType/OpenType file with FreeType (loadFontFile), whose
//     metrics are cached per character and size and which can rasterise a glyph;
//   - EstimateFont: no font at all, half an em for narrow characters and a full one for wide.
// Coordinates: x to the right, y up, from the pen position on the baseline.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::text {

struct GlyphMetrics {
  float advance = 0;
  // The glyph's box relative to the pen on the baseline.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool found = true;  // false: the font lacks the character and this is its fallback box
};

struct LineMetrics {
  float ascent = 0;     // above the baseline
  float descent = 0;    // below it, positive
  float lineHeight = 0; // baseline to baseline
};

// An 8-bit coverage bitmap of one glyph, rows from the top.
struct GlyphBitmap {
  int width = 0, height = 0;
  int left = 0, top = 0;  // offset of the top-left pixel from the pen on the baseline (top: up)
  std::vector<unsigned char> coverage;
};

class Font {
 public:
  virtual ~Font() = default;
  virtual std::string name() const = 0;
  // The size the font was made for (bitmap fonts); layouts default to it.
  virtual int nativeSize() const { return 0; }
  virtual GlyphMetrics glyph(char32_t c, int size) const = 0;
  virtual float kerning(char32_t left, char32_t right, int size) const { return 0; }
  virtual LineMetrics lineMetrics(int size) const = 0;
  // Empty when the font cannot draw (estimates, bitmap fonts whose pixels live in an atlas).
  virtual GlyphBitmap render(char32_t c, int size) const { return {}; }

  // How often glyph() and kerning() were asked (benchmarks and the layout cache's tests).
  std::uint64_t lookups() const { return lookups_.load(std::memory_order_relaxed); }
  // Distinct characters asked for that the font lacks.
  std::size_t missingCount() const;
  // Bytes held by cached metrics.
  virtual std::size_t cacheBytes() const { return 0; }

 protected:
  void countLookup() const { lookups_.fetch_add(1, std::memory_order_relaxed); }
  void noteMissing(char32_t c) const;

 private:
  mutable std::atomic<std::uint64_t> lookups_{0};
  mutable std::vector<char32_t> missing_;
};

// Half an em for narrow characters, a full em for wide ones (U+0800 and up), one em a line.
class EstimateFont final : public Font {
 public:
  std::string name() const override { return "estimate"; }
  GlyphMetrics glyph(char32_t c, int size) const override;
  LineMetrics lineMetrics(int size) const override;
};

class BitmapFont final : public Font {
 public:
  struct Glyph {
    char32_t id = 0;
    int x = 0, y = 0, width = 0, height = 0;  // place in the atlas, pixels
    int offsetX = 0, offsetY = 0;             // from the pen to the glyph's top-left corner, y down
    int advance = 0;
  };
  struct KerningPair {
    char32_t left = 0, right = 0;
    int amount = 0;
  };

  BitmapFont(std::string name, int size, int lineHeight, int baseline, std::vector<Glyph> glyphs,
             std::vector<KerningPair> kerning);

  std::string name() const override { return name_; }
  int nativeSize() const override { return size_; }
  GlyphMetrics glyph(char32_t c, int size) const override;
  float kerning(char32_t left, char32_t right, int size) const override;
  LineMetrics lineMetrics(int size) const override;
  const Glyph* find(char32_t c) const;
  std::size_t cacheBytes() const override;

 private:
  float scale(int size) const { return size > 0 && size_ > 0 ? static_cast<float>(size) / static_cast<float>(size_) : 1.0f; }
  std::string name_;
  int size_, lineHeight_, baseline_;
  std::unordered_map<char32_t, Glyph> glyphs_;
  std::unordered_map<std::uint64_t, int> kerning_;
};

// A font that takes each character from the first font that has it (a Latin face with a CJK one
// behind it); kerning only between characters of the same font. A character no font has is
// the first font's fallback box, and counted there.
class FontChain final : public Font {
 public:
  explicit FontChain(std::vector<std::shared_ptr<const Font>> fonts);
  std::string name() const override;
  int nativeSize() const override;
  GlyphMetrics glyph(char32_t c, int size) const override;
  float kerning(char32_t left, char32_t right, int size) const override;
  LineMetrics lineMetrics(int size) const override;
  GlyphBitmap render(char32_t c, int size) const override;
  std::size_t cacheBytes() const override;
  // Distinct characters that none of the fonts has.
  std::size_t missingEverywhere() const { return missingCount(); }

 private:
  const Font& owner(char32_t c, int size) const;
  std::vector<std::shared_ptr<const Font>> fonts_;
};

// A dynamic font from a TrueType/OpenType file; null (and the reason in `error`) when the file
// is missing or not a font.
std::shared_ptr<Font> loadFontFile(const std::string& path, std::string* error = nullptr);

}  // namespace platform::text
