// The dynamic font: FreeType stays inside this file.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <fstream>
#include <mutex>
#include <unordered_map>

#include "platform/text/font.h"

namespace platform::text {

namespace {

// Code points end at U+10FFFF, below 2^21, so the character fits under the size: 'A' (65) at size
// 20 gives 20 * 2097152 + 65 = 41943105.
std::uint64_t glyphKey(char32_t c, int size) { return (static_cast<std::uint64_t>(size) << 21) | c; }

// A FreeType face has one current size and one glyph slot, which even the const methods overwrite.
// Whatever touches face_ after construction therefore holds mutex_ until its results are copied
// out.
class FreeTypeFont final : public Font {
 public:
  FreeTypeFont(std::string name, FT_Library library, FT_Face face) : name_(std::move(name)), library_(library), face_(face) {
    hasKerning_ = FT_HAS_KERNING(face_);
  }
  // The face goes first: closing the library also destroys the faces still open in it, so the
  // other order would release this one twice.
  ~FreeTypeFont() override {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }

  std::string name() const override { return name_; }

  GlyphMetrics glyph(char32_t c, int size) const override {
    countLookup();
    std::lock_guard lock(mutex_);
    const auto key = glyphKey(c, size);
    // Fallback boxes are cached too, so a missing character reaches noteMissing once per size, not
    // on each lookup.
    if (const auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    GlyphMetrics m = measure(c, size);
    glyphs_.emplace(key, m);
    return m;
  }

  float kerning(char32_t left, char32_t right, int size) const override {
    countLookup();
    // Set only in the constructor, so it can be read before taking the lock.
    if (!hasKerning_) return 0;
    std::lock_guard lock(mutex_);
    // Pairs are cached by key; the size takes the top bits (sizes stay far below 2^22).
    const std::uint64_t key = (static_cast<std::uint64_t>(size) << 42) | (static_cast<std::uint64_t>(left) << 21) | right;
    if (const auto it = kerning_.find(key); it != kerning_.end()) return it->second;
    float amount = 0;
    if (setSize(size)) {
      FT_Vector v{};
      const FT_UInt a = FT_Get_Char_Index(face_, left), b = FT_Get_Char_Index(face_, right);
      // Glyph index 0 means the font lacks the character, and such a pair gets no kerning.
      // FreeType reports 1/64 pixel: -64 becomes -1. Zero results are cached as well.
      if (a && b && FT_Get_Kerning(face_, a, b, FT_KERNING_DEFAULT, &v) == 0) amount = static_cast<float>(v.x) / 64.0f;
    }
    kerning_.emplace(key, amount);
    return amount;
  }

  LineMetrics lineMetrics(int size) const override {
    std::lock_guard lock(mutex_);
    if (const auto it = lines_.find(size); it != lines_.end()) return it->second;
    LineMetrics m{};
    if (setSize(size)) {
      const FT_Size_Metrics& s = face_->size->metrics;
      // FreeType's descender is negative below the baseline; the sign is turned because
      // LineMetrics wants it positive. A size that cannot be set leaves all three at 0.
      m = {static_cast<float>(s.ascender) / 64.0f, static_cast<float>(-s.descender) / 64.0f,
           static_cast<float>(s.height) / 64.0f};
    }
    lines_.emplace(size, m);
    return m;
  }

  GlyphBitmap render(char32_t c, int size) const override {
    std::lock_guard lock(mutex_);
    GlyphBitmap out;
    if (!setSize(size)) return out;
    // A character the font lacks has index 0, so the font's own .notdef glyph is drawn for it.
    if (FT_Load_Glyph(face_, FT_Get_Char_Index(face_, c), FT_LOAD_RENDER) != 0) return out;
    const FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.coverage.resize(static_cast<std::size_t>(out.width) * out.height);
    // Rows are copied one by one because pitch, the byte step between source rows, may differ from
    // the width, while coverage is packed.
    for (int row = 0; row < out.height; ++row)
      std::memcpy(out.coverage.data() + static_cast<std::size_t>(row) * out.width,
                  bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch, static_cast<std::size_t>(out.width));
    return out;
  }

  std::size_t cacheBytes() const override {
    std::lock_guard lock(mutex_);
    // Each node of an unordered_map holds the pair and a next pointer; the bucket array one more.
    const std::size_t glyphNode = sizeof(std::uint64_t) + sizeof(GlyphMetrics) + sizeof(void*) * 2;
    const std::size_t kerningNode = sizeof(std::uint64_t) + sizeof(float) + sizeof(void*) * 2;
    return glyphs_.size() * glyphNode + glyphs_.bucket_count() * sizeof(void*) +
           kerning_.size() * kerningNode + kerning_.bucket_count() * sizeof(void*);
  }

 private:
  // The caller holds mutex_. currentSize_ changes only on success, so a size that failed is tried
  // again next time.
  bool setSize(int size) const {
    if (size <= 0) return false;
    if (size == currentSize_) return true;
    if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(size)) != 0) return false;
    currentSize_ = size;
    return true;
  }

  // The caller holds mutex_. Index 0 is still loaded, so a missing character takes the metrics of
  // .notdef, with found set to false.
  GlyphMetrics measure(char32_t c, int size) const {
    const float em = static_cast<float>(size);
    const FT_UInt index = FT_Get_Char_Index(face_, c);
    GlyphMetrics m{};
    m.found = index != 0;
    if (!m.found) noteMissing(c);
    if (setSize(size) && FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT) == 0) {
      const FT_Glyph_Metrics& g = face_->glyph->metrics;
      m.advance = static_cast<float>(face_->glyph->advance.x) / 64.0f;
      m.x0 = static_cast<float>(g.horiBearingX) / 64.0f;
      m.y1 = static_cast<float>(g.horiBearingY) / 64.0f;
      m.x1 = m.x0 + static_cast<float>(g.width) / 64.0f;
      // The box hangs from its top edge: a bearing of 10 and a height of 12 put y0 at -2, below
      // the baseline.
      m.y0 = m.y1 - static_cast<float>(g.height) / 64.0f;
    }
    // At size 20 this box has an advance of 10 and spans x 1 to 9, y 0 to 14.
    if (!m.found && (m.x1 <= m.x0 || m.advance <= 0)) {
      // A font without a drawn .notdef: a box of half an em.
      m = {em * 0.5f, em * 0.05f, 0, em * 0.45f, em * 0.7f, false};
    }
    return m;
  }

  std::string name_;
  FT_Library library_;
  FT_Face face_;
  bool hasKerning_ = false;
  mutable std::mutex mutex_;
  // 0 is never a size setSize accepts, so the first valid request always reaches FreeType.
  mutable int currentSize_ = 0;
  mutable std::unordered_map<std::uint64_t, GlyphMetrics> glyphs_;
  mutable std::unordered_map<std::uint64_t, float> kerning_;
  mutable std::unordered_map<int, LineMetrics> lines_;
};

}  // namespace

// Each font gets its own FT_Library, so its mutex alone guards its FreeType state. Failures
// release what was opened so far; on success the font owns both handles.
std::shared_ptr<Font> loadFontFile(const std::string& path, std::string* error) {
  auto fail = [&](std::string why) -> std::shared_ptr<Font> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  if (!std::ifstream(path, std::ios::binary)) return fail("cannot open " + path);
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return fail("FreeType did not start");
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
    FT_Done_FreeType(library);
    return fail(path + " is not a font FreeType can read");
  }
  // Faces with only fixed bitmap sizes are refused, since setSize asks for arbitrary pixel sizes.
  if (!FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return fail(path + " has no outlines");
  }
  std::string name = face->family_name ? face->family_name : path;
  return std::make_shared<FreeTypeFont>(std::move(name), library, face);
}

}  // namespace platform::text
