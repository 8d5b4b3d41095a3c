/*
 * Measures glyphs, kerning and lines for text layout from three kinds of font: one that estimates,
 * one backed by a table of bitmap glyphs, and a chain that tries several fonts in order. The found
 * flag of the glyph metrics ties them together: a chain moves on to its next font while it is
 * false. Characters a font lacks are noted once in its own list, from const methods, under a mutex
 * that all fonts share.
 */
#include "platform/text/font.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace platform::text {

namespace {
std::mutex missingMutex;
// The left character fills the high 32 bits and the right one the low 32, so "AV" and "VA" have
// different keys.
std::uint64_t pairKey(char32_t a, char32_t b) { return (static_cast<std::uint64_t>(a) << 32) | b; }
}  // namespace

std::size_t Font::missingCount() const {
  std::lock_guard lock(missingMutex);
  return missing_.size();
}

void Font::noteMissing(char32_t c) const {
  std::lock_guard lock(missingMutex);
  if (std::find(missing_.begin(), missing_.end(), c) == missing_.end()) missing_.push_back(c);
}

GlyphMetrics EstimateFont::glyph(char32_t c, int size) const {
  countLookup();
  const float em = static_cast<float>(size);
  // Characters from 0x800 up take a full em and those below it half: at size 20, "A" advances 10.
  // The result is always marked as found, so a chain never gets past an EstimateFont.
  const float advance = c >= 0x800 ? em : em / 2;
  return {advance, 0, -em * 0.2f, advance, em * 0.8f, true};
}

LineMetrics EstimateFont::lineMetrics(int size) const {
  const float em = static_cast<float>(size);
  return {em * 0.8f, em * 0.2f, em};
}

// Sizes that are not positive are replaced, each from the one before: size 20 with no line height
// or baseline gives 20 and 16. Members are initialised in the order of their declaration, so
// size_, lineHeight_ and baseline_ must be declared in that order.
BitmapFont::BitmapFont(std::string name, int size, int lineHeight, int baseline, std::vector<Glyph> glyphs,
                       std::vector<KerningPair> kerning)
    : name_(std::move(name)), size_(size > 0 ? size : 1), lineHeight_(lineHeight > 0 ? lineHeight : size_),
      baseline_(baseline > 0 ? baseline : static_cast<int>(std::lround(lineHeight_ * 0.8))) {
  // Of two glyphs with the same id the later one wins, and likewise for kerning pairs.
  for (const Glyph& g : glyphs) glyphs_[g.id] = g;
  for (const KerningPair& k : kerning) kerning_[pairKey(k.left, k.right)] = k.amount;
}

const BitmapFont::Glyph* BitmapFont::find(char32_t c) const {
  const auto it = glyphs_.find(c);
  return it == glyphs_.end() ? nullptr : &it->second;
}

GlyphMetrics BitmapFont::glyph(char32_t c, int size) const {
  countLookup();
  const float s = scale(size);
  const Glyph* g = find(c);
  if (!g) {
    // Noted even when this font is part of a chain and a later font has the character.
    noteMissing(c);
    // The fallback box: an empty rectangle of half the line height, advancing as wide.
    const float w = static_cast<float>(size_) * 0.5f * s;
    return {w, 0, 0, w, static_cast<float>(baseline_) * s, false};
  }
  // The offsets are from the top of the line (y down); the box is made relative to the baseline.
  const float x0 = static_cast<float>(g->offsetX) * s;
  // At scale 1, a baseline of 16 and an offsetY of 4 put the top 12 above the baseline; a height
  // of 10 then puts the bottom at 2. A glyph reaching below the baseline gets a negative bottom.
  const float top = static_cast<float>(baseline_ - g->offsetY) * s;
  return {static_cast<float>(g->advance) * s, x0, top - static_cast<float>(g->height) * s,
          x0 + static_cast<float>(g->width) * s, top, true};
}

float BitmapFont::kerning(char32_t left, char32_t right, int size) const {
  countLookup();
  if (kerning_.empty()) return 0;
  const auto it = kerning_.find(pairKey(left, right));
  return it == kerning_.end() ? 0 : static_cast<float>(it->second) * scale(size);
}

LineMetrics BitmapFont::lineMetrics(int size) const {
  const float s = scale(size);
  return {static_cast<float>(baseline_) * s, static_cast<float>(lineHeight_ - baseline_) * s,
          static_cast<float>(lineHeight_) * s};
}

std::size_t BitmapFont::cacheBytes() const {
  return glyphs_.size() * (sizeof(Glyph) + sizeof(void*) * 2) + kerning_.size() * (sizeof(std::uint64_t) + sizeof(int) + sizeof(void*) * 2);
}

FontChain::FontChain(std::vector<std::shared_ptr<const Font>> fonts) : fonts_(std::move(fonts)) {
  // With the nulls gone, the other methods can use every entry unchecked; the list may still end
  // up empty.
  std::erase(fonts_, nullptr);
}

std::string FontChain::name() const {
  std::string out;
  for (const auto& f : fonts_) out += (out.empty() ? "" : " + ") + f->name();
  return out;
}

int FontChain::nativeSize() const { return fonts_.empty() ? 0 : fonts_.front()->nativeSize(); }

// Needs a chain that is not empty, which kerning() and render() check first. When no font has the
// character, the first one answers for it.
const Font& FontChain::owner(char32_t c, int size) const {
  for (const auto& f : fonts_)
    if (f->glyph(c, size).found) return *f;
  return *fonts_.front();
}

GlyphMetrics FontChain::glyph(char32_t c, int size) const {
  countLookup();
  if (fonts_.empty()) return EstimateFont().glyph(c, size);
  for (const auto& f : fonts_)
    if (GlyphMetrics m = f->glyph(c, size); m.found) return m;
  noteMissing(c);
  // Asked again for its fallback box, as the loop kept none of the failed results.
  return fonts_.front()->glyph(c, size);
}

float FontChain::kerning(char32_t left, char32_t right, int size) const {
  countLookup();
  if (fonts_.empty()) return 0;
  const Font& a = owner(left, size);
  // Kerning applies only within one font, so a pair whose characters come from two fonts gets 0.
  return &a == &owner(right, size) ? a.kerning(left, right, size) : 0;
}

LineMetrics FontChain::lineMetrics(int size) const {
  if (fonts_.empty()) return EstimateFont().lineMetrics(size);
  // Lines tall enough for every font of the chain.
  LineMetrics out = fonts_.front()->lineMetrics(size);
  for (const auto& f : fonts_) {
    const LineMetrics m = f->lineMetrics(size);
    // Each measure is taken on its own: 16, 4, 20 and 14, 8, 22 give 16, 8, 22.
    out.ascent = std::max(out.ascent, m.ascent);
    out.descent = std::max(out.descent, m.descent);
    out.lineHeight = std::max(out.lineHeight, m.lineHeight);
  }
  return out;
}

GlyphBitmap FontChain::render(char32_t c, int size) const {
  return fonts_.empty() ? GlyphBitmap{} : owner(c, size).render(c, size);
}

std::size_t FontChain::cacheBytes() const {
  std::size_t total = 0;
  // A font held by two chains is counted in both totals.
  for (const auto& f : fonts_) total += f->cacheBytes();
  return total;
}

}  // namespace platform::text
