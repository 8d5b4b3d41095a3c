// The dynamic font and the label against FreeType's own numbers for the same strings.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/engine.h"
#include "platform/text/font.h"
#include "platform/text/utf8.h"
#include "platform/ui/widgets.h"

using namespace platform;

namespace {

// Both fonts have to be installed at these paths, or the tests stop at ASSERT_TRUE(font).
const char* kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Pen positions of every character as FreeType gives them: advances plus kerning.
std::vector<float> freetypePens(const char* path, const std::u32string& s, int size) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  std::vector<float> pens;
  // A file that does not open leaves the result empty. The caller takes pens.back(), so it first
  // asserts that the same path loads as a font.
  if (FT_New_Face(lib, path, 0, &face) == 0) {
    FT_Set_Pixel_Sizes(face, 0, size);
    float pen = 0;
    FT_UInt prev = 0;
    for (char32_t c : s) {
      const FT_UInt g = FT_Get_Char_Index(face, c);
      // Index 0 is FreeType's missing glyph, which takes no part in kerning. The kerning is added
      // before the pen is stored, so the second character of a pair is already shifted.
      if (prev && g && FT_HAS_KERNING(face)) {
        FT_Vector k;
        FT_Get_Kerning(face, prev, g, FT_KERNING_DEFAULT, &k);
        // FreeType gives these distances in 64ths of a pixel: -128 means 2 pixels to the left.
        pen += static_cast<float>(k.x) / 64;
      }
      pens.push_back(pen);
      FT_Load_Glyph(face, g, FT_LOAD_DEFAULT);
      // face->glyph is one slot that the next FT_Load_Glyph overwrites, so the advance is read
      // right away.
      pen += static_cast<float>(face->glyph->advance.x) / 64;
      prev = g;
    }
    // One entry more than there are characters: the last is the pen after the final advance, which
    // is the width of the whole text.
    pens.push_back(pen);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return pens;
}

}  // namespace

TEST(FreeTypeFont, LabelSizesAndCharacterPositionsMatchFreeTypesAdvances) {
  struct Case {
    const char* name;
    const char* path;
    std::string text;
  };
  const Case cases[] = {
      {"latin", kDroid, "Hello, world"},
      {"chinese", kDroid, "中文字体排版"},
      {"mixed", kDroid, "Hi 你好 OK"},
      {"kerning pairs", kDejaVu, "AVATAR To WAVE"},
  };
  for (const Case& c : cases) {
    auto font = text::loadFontFile(c.path);
    ASSERT_TRUE(font) << c.name;
    const auto chars = text::decodeUtf8(c.text);
    const std::u32string s(chars.begin(), chars.end());
    // The size has to equal the label's fontSize below, or the two sets of numbers cannot be
    // compared.
    const auto pens = freetypePens(c.path, s, 24);
    Engine engine;
    auto* label = engine.createObject("L")->addComponent<ui::Label>();
    label->fontFace = font;
    label->fontSize = 24;
    // Without wrapping the text stays on one line, as the single run of pens assumes.
    label->overflow = ui::Overflow::ResizeFreely;
    label->text = c.text;
    EXPECT_FLOAT_EQ(label->printedSize().x, pens.back()) << c.name;
    std::vector<Vector3> verts;
    std::vector<int> indices;
    label->printExactCharacterPositions(c.text, verts, indices);
    ASSERT_EQ(indices.size(), s.size()) << c.name;
    // Vertices come in pairs: 2k is the left edge of character k and 2k + 1 its right edge. Blanks
    // have a pair too, so k runs over the whole string.
    for (std::size_t k = 0; k < s.size(); ++k) {
      EXPECT_FLOAT_EQ(verts[2 * k].x, pens[k]) << c.name << " at " << k;
      EXPECT_GE(verts[2 * k + 1].x, verts[2 * k].x)
          << c.name << " at " << k;
    }
  }
  // DejaVu kerns "AV": the pair is narrower than its glyphs' advances.
  auto dejavu = text::loadFontFile(kDejaVu);
  EXPECT_LT(dejavu->kerning('A', 'V', 24), 0);
}

TEST(FreeTypeFont, MissingOrBrokenFilesAreRefusedWithAReason) {
  std::string error;
  EXPECT_FALSE(text::loadFontFile("/nonexistent.ttf", &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos);
  // The process id keeps test runs going on at the same time from sharing one file.
  const auto bogus = std::filesystem::temp_directory_path() / ("not-a-font-" + std::to_string(::getpid()) + ".ttf");
  // The unnamed stream is closed at the end of this statement, so the text is on disk before the
  // font loader reads it.
  std::ofstream(bogus) << "this is text, not a font";
  EXPECT_FALSE(text::loadFontFile(bogus.string(), &error));
  // The string still held "cannot open" from the first call, so this also shows that a new failure
  // replaces the old reason.
  EXPECT_NE(error.find("not a font"), std::string::npos);
  std::filesystem::remove(bogus);
}

TEST(FreeTypeFont, LackingGlyphsAreFallbackBoxesAndGlyphsRasterise) {
  auto font = text::loadFontFile(kDejaVu);
  ASSERT_TRUE(font);
  const auto missing = font->glyph(U'中', 20);  // DejaVu has no CJK
  EXPECT_FALSE(missing.found);
  // A missing glyph still has an advance and a box, so the text after it does not collapse onto
  // it.
  EXPECT_GT(missing.advance, 0);
  EXPECT_GT(missing.x1, missing.x0);
  EXPECT_EQ(font->missingCount(), 1u);
  const auto a = font->glyph('A', 20);
  const auto bitmap = font->render('A', 20);
  EXPECT_GT(bitmap.width, 0);
  // One coverage value per pixel, with no padding at the row ends.
  EXPECT_EQ(bitmap.coverage.size(), static_cast<std::size_t>(bitmap.width * bitmap.height));
  // The bitmap's top may differ from the outline metric by up to one pixel.
  EXPECT_NEAR(bitmap.top, a.y1, 1.0);
  // Metrics are cached: the second ask costs a lookup, not a glyph load, and holds memory.
  EXPECT_GT(font->cacheBytes(), 0u);
}
