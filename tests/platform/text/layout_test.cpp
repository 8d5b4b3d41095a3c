// Layout on a small bitmap font whose numbers are easy to follow: at size 10, Latin letters
// advance 6, the blank 3, CJK characters 10; a line is 12 high; "AV" kerns by -2.
#include "platform/text/layout.h"

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/text/utf8.h"
#include "platform/ui/widgets.h"

using namespace platform;
using namespace platform::text;

namespace {

std::shared_ptr<BitmapFont> testFont() {
  std::vector<BitmapFont::Glyph> glyphs;
  // A letter's box is 5 wide and 8 high and starts 2 below the line top, while the pen moves 6.
  // Vertex tests need the box, width tests the advance.
  for (char32_t c = 'A'; c <= 'Z'; ++c) glyphs.push_back({c, 0, 0, 5, 8, 0, 2, 6});
  glyphs.push_back({' ', 0, 0, 0, 0, 0, 0, 3});
  for (char32_t c : U"中文字好") glyphs.push_back({c, 0, 0, 10, 10, 0, 0, 10});
  return std::make_shared<BitmapFont>("test", 10, 12, 10, glyphs, std::vector<BitmapFont::KerningPair>{{'A', 'V', -2}});
}

std::vector<std::string> lineTexts(const std::u32string& text, const TextLayout& t) {
  std::vector<std::string> out;
  for (const LayoutLine& l : t.lines) {
    std::u32string s;
    // first and count index the placed characters, not the source text, so a blank dropped at a
    // wrap is missing from the result.
    for (std::uint32_t k = l.first; k < l.first + l.count; ++k) s += t.chars[k].c;
    out.push_back(encodeUtf8(s));
  }
  return out;
}

}  // namespace

TEST(TextLayout, WrapsClampsShrinksAndAligns) {
  const auto font = testFont();
  struct Case {
    const char* name;
    std::u32string text;
    Overflow overflow;
    float width, height;
    int maxLines;
    std::vector<std::string> lines;
    float printedWidth, printedHeight;
    // These two come last with defaults, so a row names them only when the text shrinks or is cut.
    int fontSize = 10;
    bool clamped = false;
  };
  // Widths add up from the font's numbers: "AV" is 6 + 6 - 2 = 10, and "AB中" is 22, which fits in
  // 25 while another 10 would not. "ABCD" is 24 wide at size 10; at size 5 it is 12 wide and 6
  // high, which fits the 12 by 12 box.
  const Case cases[] = {
      {"one line", U"AB", Overflow::ClampContent, 100, 100, 0, {"AB"}, 12, 12},
      {"kerning pair", U"AV", Overflow::ClampContent, 100, 100, 0, {"AV"}, 10, 12},
      {"words wrap at the blank, which is dropped", U"AB CD", Overflow::ClampContent, 13, 100, 0, {"AB", "CD"}, 12, 24},
      {"CJK breaks anywhere", U"中文字", Overflow::ClampContent, 25, 100, 0, {"中文", "字"}, 20, 24},
      {"a long word breaks at the edge", U"ABCDE", Overflow::ClampContent, 13, 100, 0, {"AB", "CD", "E"}, 12, 36},
      {"mixed wraps before CJK", U"AB中文", Overflow::ClampContent, 25, 100, 0, {"AB中", "文"}, 22, 24},
      {"clamp drops lines past the height", U"AB CD EF", Overflow::ClampContent, 13, 24, 0, {"AB", "CD"}, 12, 24, 10, true},
      {"line limit", U"AB CD", Overflow::ResizeHeight, 13, 0, 1, {"AB"}, 12, 12, 10, true},
      {"shrink until it fits", U"ABCD", Overflow::ShrinkContent, 12, 12, 0, {"ABCD"}, 12, 6, 5},
      {"resize freely ignores the width", U"AB CD", Overflow::ResizeFreely, 13, 0, 0, {"AB CD"}, 27, 12},
      {"explicit line breaks", U"A\n\nB", Overflow::ResizeFreely, 0, 0, 0, {"A", "", "B"}, 6, 36},
      {"a final line break opens a line", U"A\n", Overflow::ResizeFreely, 0, 0, 0, {"A", ""}, 6, 24},
      {"empty text", U"", Overflow::ShrinkContent, 10, 10, 0, {}, 0, 0},
      {"width 0 is no width limit", U"ABCD", Overflow::ShrinkContent, 0, 0, 0, {"ABCD"}, 24, 12},
  };
  for (const Case& c : cases) {
    LayoutSettings s;
    // The settings hold a plain pointer, so the shared font has to outlive the layout call.
    s.font = font.get();
    s.fontSize = 10;
    s.width = c.width;
    s.height = c.height;
    s.overflow = c.overflow;
    s.maxLines = c.maxLines;
    const TextLayout t = layoutText(c.text, s);
    EXPECT_EQ(lineTexts(c.text, t), c.lines) << c.name;
    EXPECT_FLOAT_EQ(t.width, c.printedWidth) << c.name;
    EXPECT_FLOAT_EQ(t.height, c.printedHeight) << c.name;
    // The result reports the size actually used, which differs from the requested 10 in the
    // shrinking row.
    EXPECT_EQ(t.fontSize, c.fontSize) << c.name;
    EXPECT_EQ(t.clamped, c.clamped) << c.name;
  }
}

TEST(TextLayout, SpacingAndAlignmentMoveThePen) {
  const auto font = testFont();
  LayoutSettings s;
  s.font = font.get();
  s.fontSize = 10;
  s.width = 20;
  s.height = 100;
  s.overflow = Overflow::ClampContent;
  s.spacingX = 1;
  s.spacingY = 2;
  TextLayout t = layoutText(U"AB\nC", s);
  // Spacing goes between characters and not after the last, or the width would be 14.
  EXPECT_FLOAT_EQ(t.lines[0].width, 13);  // 6 + 1 + 6
  EXPECT_FLOAT_EQ(t.height, 26);          // 12 + 2 + 12
  // The line break takes no entry in chars, so index 2 is "C". y grows upwards, so the next line
  // lies at a lower baseline: 12 + 2 = 14 down.
  EXPECT_FLOAT_EQ(t.chars[2].baseline - t.chars[0].baseline, -14);
  // The spacing is cleared first, so "AB" is 12 wide again and leaves 8 of the 20 free: centring
  // moves it by 4 and right alignment by 8.
  s.spacingX = s.spacingY = 0;
  for (auto [alignment, x] : {std::pair{Alignment::Left, 0.0f}, {Alignment::Center, 4.0f}, {Alignment::Right, 8.0f}}) {
    s.alignment = alignment;
    EXPECT_FLOAT_EQ(layoutText(U"AB", s).chars[0].x, x);
  }
}

TEST(TextLayout, MissingGlyphsGetAFallbackBoxAndAreCounted) {
  const auto font = testFont();
  LayoutSettings s;
  s.font = font.get();
  const TextLayout t = layoutText(U"A\u00E9\u00E9\U0001F600", s);
  ASSERT_EQ(t.chars.size(), 4u);
  EXPECT_TRUE(t.chars[0].glyph.found);
  EXPECT_FALSE(t.chars[1].glyph.found);
  EXPECT_GT(t.chars[1].glyph.x1, t.chars[1].glyph.x0);  // a box, not nothing
  EXPECT_GT(t.chars[1].advance, 0);
  EXPECT_EQ(font->missingCount(), 2u);  // distinct characters
}

TEST(TextLayout, AHundredThousandCharactersInASmallBoxEndInTime) {
  const auto font = testFont();
  std::u32string text;
  // Every seventh character is a blank and the rest mix Latin and CJK, so the text offers both
  // kinds of wrap.
  for (int i = 0; i < 100000; ++i) text += (i % 7 == 6) ? U' ' : (i % 3 ? U'A' : U'中');
  LayoutSettings s;
  s.font = font.get();
  s.width = 200;
  s.height = 40;
  s.overflow = Overflow::ShrinkContent;
  // 21 characters of the pattern are 141 wide at size 10. At size 1 the whole text is thus about
  // 67,000 wide, over 300 lines in a width of 200, and a height of 40 cannot hold them.
  const TextLayout t = layoutText(text, s);
  EXPECT_EQ(t.fontSize, 1);  // it never fits; the smallest size is kept
  EXPECT_TRUE(t.clamped);
  s.overflow = Overflow::ResizeHeight;  // every character is placed; only blanks at wraps go
  const TextLayout all = layoutText(text, s);
  // Takes both the source string and the placed characters, and leaves blanks out of the count
  // because wrapping may drop them.
  auto printed = [](const auto& chars) {
    return std::count_if(chars.begin(), chars.end(), [](const auto& c) { return !isBlank(static_cast<char32_t>(c)); });
  };
  std::vector<char32_t> placed;
  for (const PlacedChar& c : all.chars) placed.push_back(c.c);
  EXPECT_EQ(printed(placed), printed(text));
  // ResizeHeight does not cut at s.height, which is still 40 here.
  EXPECT_FALSE(all.clamped);
}

// --- the toolkit label on this font ---

namespace {

// Each test gets a new fixture and so a new font, whose lookup count is not touched by other
// tests.
struct LabelFixture : ::testing::Test {
  Engine engine;
  std::shared_ptr<BitmapFont> font = testFont();
  ui::Label* make(const std::string& text, ui::Overflow overflow = ui::Overflow::ResizeFreely) {
    auto* l = engine.createObject("Label")->addComponent<ui::Label>();
    l->fontFace = font;
    l->fontSize = 10;
    l->overflow = overflow;
    // With the top left corner as origin, x runs right from 0 and y goes negative downwards. The
    // coordinates expected below depend on this.
    l->pivot = ui::Pivot::TopLeft;
    l->text = text;
    return l;
  }
};

}  // namespace

TEST_F(LabelFixture, FourVerticesPerPrintedGlyphAndNoneForBlanks) {
  ui::Label* l = make("AB C");
  const auto& v = l->vertices();
  // Three printed glyphs give 12 vertices; the blank moves the pen but adds none, so "C" begins at
  // index 8.
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(l->width, 21);  // resized to the printed width: 6 + 6 + 3 + 6
  EXPECT_EQ(l->height, 12);
  // "C" after the blank starts at x 15; its box hangs 2 below the top (offsetY) and is 8 high.
  EXPECT_FLOAT_EQ(v[8].x, 15);
  // Vertex 9 is the top left corner of the box and vertex 8 the bottom left, at -2 - 8 = -10.
  EXPECT_FLOAT_EQ(v[9].y, -2);
  EXPECT_FLOAT_EQ(v[8].y, -10);
  EXPECT_FLOAT_EQ(v[10].x, 20);
}

TEST_F(LabelFixture, AnUnchangedLabelIsNotLaidOutAgain) {
  ui::Label* l = make("AB 中文");
  l->printedSize();
  // The count is taken after the first layout, so any later rise means the font was asked again.
  const auto before = font->lookups();
  l->printedSize();
  l->vertices();
  EXPECT_EQ(font->lookups(), before);
  // Assigning the text is enough for the next call to lay it out anew; no separate notice is
  // given.
  l->text = "AB 中";
  l->printedSize();
  EXPECT_GT(font->lookups(), before);
}

TEST_F(LabelFixture, CaseModifierChangesThePrintedText) {
  struct Case {
    ui::CaseModifier modifier;
    const char* printed;
  };
  for (const Case& c : {Case{ui::CaseModifier::None, "Ab中"}, Case{ui::CaseModifier::ToUppercase, "AB中"},
                        Case{ui::CaseModifier::ToLowercase, "ab中"}, Case{ui::CaseModifier::Custom, "<Ab中>"}}) {
    ui::Label* l = make("Ab中");
    l->modifier = c.modifier;
    // The function is set on all four labels, but the brackets appear only in the Custom row: a
    // set function has no effect under another modifier.
    l->customModifier = [](std::string_view s) { return "<" + std::string(s) + ">"; };
    EXPECT_EQ(l->printedText(), c.printed);
  }
}

TEST_F(LabelFixture, ExactCharacterPositionsGiveTwoVerticesAndAnIndexPerCharacter) {
  ui::Label* l = make("AB\nCD");
  std::vector<Vector3> verts;
  std::vector<int> indices;
  // The positions are for the text passed in, not for the label's own "AB\nCD". The line break at
  // index 2 gets no entry, so the indices jump from 1 to 3.
  l->printExactCharacterPositions("A \nB", verts, indices);
  EXPECT_EQ(indices, (std::vector<int>{0, 1, 3}));
  ASSERT_EQ(verts.size(), 6u);
  EXPECT_FLOAT_EQ(verts[2].x, 6);    // the blank starts after "A"
  EXPECT_FLOAT_EQ(verts[3].x, 9);
  // Two lines of 12 put the cell of "B" between -24 and -12; the first vertex of a pair holds the
  // bottom and the second the top.
  EXPECT_FLOAT_EQ(verts[4].y, -24);  // "B": second line, bottom of its cell
  EXPECT_FLOAT_EQ(verts[5].y, -12);
}

TEST_F(LabelFixture, BadTextAndBadSizesNeverBreakTheLabel) {
  // FF can never occur in UTF-8, and E4 B8 are the first two bytes of a three-byte character. The
  // cut sequence becomes one replacement, not one for each byte.
  ui::Label* broken = make("A\xFF\xE4\xB8");
  EXPECT_EQ(broken->glyphs().size(), 3u);  // A and two replacement boxes
  EXPECT_EQ(broken->glyphs()[1].c, kReplacement);
  ui::Label* zero = make("AB CD", ui::Overflow::ShrinkContent);
  zero->width = 0;
  zero->height = 0;
  // A box of 0 by 0 sets no limit, so nothing wraps or shrinks: 12 + 3 + 12 = 27 at the full size
  // 10.
  EXPECT_FLOAT_EQ(zero->printedSize().x, 27);
  EXPECT_EQ(zero->finalFontSize(), 10);
}

TEST(LabelFonts, AMissingFontKeepsTheEstimateAndIsReportedOnce) {
  // The capture has to exist before the fonts are asked for, since the messages are counted at the
  // end.
  log::Capture capture;
  Engine engine;
  auto* lib = engine.createObject("UIFonts")->addComponent<ui::FontLibrary>();
  EXPECT_FALSE(lib->addFile("brokenFont", "/nonexistent/font.ttf"));
  // Two labels share the unknown name, so the count of 1 below shows that the report is made per
  // name and not per label.
  for (int i = 0; i < 2; ++i) {
    auto* l = engine.createObject("L")->addComponent<ui::Label>();
    l->font = "nosuchfont";
    l->text = "ab中";
    l->fontSize = 20;
    l->overflow = ui::Overflow::ResizeFreely;
    // The estimate takes half the font size for a Latin letter and the full size for a CJK
    // character.
    EXPECT_FLOAT_EQ(l->printedSize().x, 10 + 10 + 20);
    // Estimated characters still get four vertices each, so the label has geometry without a font.
    EXPECT_EQ(l->vertices().size(), 12u);
  }
  EXPECT_EQ(capture.count("label font nosuchfont: not available, label sizes are estimates"), 1u);
  EXPECT_TRUE(capture.containsPart("label font brokenFont (cannot open /nonexistent/font.ttf)"));
  // A library default serves every name it does not know.
  lib->setDefault(testFont());
  auto* l = engine.createObject("L")->addComponent<ui::Label>();
  l->font = "other";
  // "test" is the name testFont() gives its font, so the label has resolved to the library
  // default.
  EXPECT_EQ(l->face().name(), "test");
}
