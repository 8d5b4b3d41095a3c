// Laying out 1,000 labels of 40 mixed Chinese and Latin characters with wrapping, beside
// FreeType alone measuring the same glyphs (advances and kerning, no layout).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <benchmark/benchmark.h>

#include <random>

#include "platform/engine/engine.h"
#include "platform/text/font.h"
#include "platform/text/layout.h"
#include "platform/text/utf8.h"
#include "platform/ui/widgets.h"

using namespace platform;

namespace {

const char* kFontPath = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
constexpr int kLabels = 1000;
constexpr int kSize = 20;

const std::vector<std::string>& texts() {
  static const std::vector<std::string> all = [] {
    const std::u32string pool = U"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处队南给色光门即保治北造百规热领七海口东导器压志世金增争济阶油思术极交受联什认六共权收证改清己美再采转更单风切打白教速花带安场身车例真务具万每目至达走积示议声报斗完类八离华名确才科张信马节话米整空元况今集温传土许步群广石记需段研界拉林律叫且究观越织装影算低持音众书布复容儿须际商非验连断深难近矿千周委素技备半办青省列习响约支般史感劳便团往酸历市克何除消构府称太准精值号率族维划选标写存候毛亲快效斯院查江型眼王按格养易置派层片始却专状育厂京识适属圆包火住调满县局照参红细引听该铁价严";
    const std::string latin = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::mt19937 rng(7);
    std::vector<std::string> out;
    for (int i = 0; i < kLabels; ++i) {
      std::string s;
      for (int k = 0; k < 40; ++k) {
        const unsigned r = rng() % 10;
        if (r < 5) text::appendUtf8(s, pool[rng() % pool.size()]);
        else if (r < 9) s += latin[rng() % latin.size()];
        else s += ' ';
      }
      out.push_back(std::move(s));
    }
    return out;
  }();
  return all;
}

// FreeType alone: every glyph's advance and the kerning with the one before, for every text.
void BM_FreeTypeMeasureOnly(benchmark::State& state) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  if (FT_New_Face(lib, kFontPath, 0, &face) != 0) {
    state.SkipWithError("no font");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, kSize);
  std::vector<std::vector<char32_t>> decoded;
  for (const auto& t : texts()) decoded.push_back(text::decodeUtf8(t));
  const bool kerns = FT_HAS_KERNING(face);
  for (auto _ : state) {
    long total = 0;
    for (const auto& chars : decoded) {
      FT_UInt prev = 0;
      for (char32_t c : chars) {
        const FT_UInt g = FT_Get_Char_Index(face, c);
        if (kerns && prev) {
          FT_Vector k;
          FT_Get_Kerning(face, prev, g, FT_KERNING_DEFAULT, &k);
          total += k.x;
        }
        FT_Load_Glyph(face, g, FT_LOAD_DEFAULT);
        total += face->glyph->advance.x;
        prev = g;
      }
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kLabels);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeMeasureOnly)->Unit(benchmark::kMillisecond);

// The labels' default in the start scene: DejaVu Sans for Latin with Droid behind it.
std::shared_ptr<text::Font> chainFont() {
  auto latin = text::loadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  auto cjk = text::loadFontFile(kFontPath);
  if (!latin || !cjk) return nullptr;
  return std::make_shared<text::FontChain>(std::vector<std::shared_ptr<const text::Font>>{latin, cjk});
}

// The whole layout (decoding, metrics from the warm cache, wrapping at 200 units, alignment),
// on the fallback font alone (arg 0) or on the start scene's chain (arg 1).
void BM_LayoutWarmCache(benchmark::State& state) {
  auto font = state.range(0) ? chainFont() : text::loadFontFile(kFontPath);
  if (!font) {
    state.SkipWithError("no font");
    return;
  }
  text::LayoutSettings s;
  s.font = font.get();
  s.fontSize = kSize;
  s.width = 200;
  s.overflow = text::Overflow::ResizeHeight;
  s.alignment = text::Alignment::Center;
  auto layoutAll = [&] {
    std::size_t lines = 0;
    for (const auto& t : texts()) {
      const auto chars = text::decodeUtf8(t);
      lines += text::layoutText(std::u32string_view(chars.data(), chars.size()), s).lines.size();
    }
    return lines;
  };
  layoutAll();  // warms the glyph cache
  for (auto _ : state) benchmark::DoNotOptimize(layoutAll());
  state.SetItemsProcessed(state.iterations() * kLabels);
  state.counters["cache_kB"] = static_cast<double>(font->cacheBytes()) / 1024.0;
}
BENCHMARK(BM_LayoutWarmCache)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Labels asked for their size again with nothing changed: no glyph is looked up.
void BM_LabelUnchangedRelayout(benchmark::State& state) {
  auto font = text::loadFontFile(kFontPath);
  if (!font) {
    state.SkipWithError("no font");
    return;
  }
  Engine engine;
  std::vector<ui::Label*> labels;
  for (const auto& t : texts()) {
    auto* l = engine.createObject("L")->addComponent<ui::Label>();
    l->fontFace = font;
    l->fontSize = kSize;
    l->width = 200;
    l->overflow = ui::Overflow::ResizeHeight;
    l->text = t;
    l->printedSize();
    labels.push_back(l);
  }
  const auto before = font->lookups();
  for (auto _ : state)
    for (ui::Label* l : labels) benchmark::DoNotOptimize(l->printedSize());
  state.counters["glyph_lookups"] = static_cast<double>(font->lookups() - before);
  state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_LabelUnchangedRelayout)->Unit(benchmark::kMillisecond);

}  // namespace
