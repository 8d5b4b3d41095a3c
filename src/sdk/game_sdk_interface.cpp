/*
 * Holds the current activity and the single GameSDKInterface object, and derives a UUID-shaped
 * device id from an Android id. Setup stores the environment, and the first instance() after it
 * builds the default or the Android implementation from that. The id path turns the text into
 * UTF-16 units, hashes them to 32 bits and spreads the hash over the UUID's digits.
 */
#include "sdk/game_sdk_interface.h"

#include <cstdio>
#include <memory>

#include "sdk/sdk_interface_android.h"
#include "sdk/sdk_interface_default.h"

namespace lifeshell {

namespace {

platform::device::SimulatedDevice* g_activity = nullptr;
GameSDKInterface::Environment g_environment;
std::unique_ptr<GameSDKInterface> g_instance;

// UTF-8 to UTF-16 code units; a malformed sequence counts as U+FFFD, as Java's decoder does.
std::u16string utf16(const std::string& text) {
  std::u16string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    std::uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    // The smallest code point the sequence length may carry. It refuses overlong forms: C0 80
    // decodes to 0, which is below 0x80.
    std::uint32_t min = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07, min = 0x10000;
    } else {
      len = 0;
    }
    if (len > 1) {
      bool ok = i + len <= n;
      for (std::size_t k = 1; ok && k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) ok = false;
        else cp = (cp << 6) | (s[i + k] & 0x3F);
      }
      if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        // Only one byte is consumed after a failure, so decoding resumes at the next one: E2 28 A1
        // gives U+FFFD, "(", U+FFFD.
        cp = 0xFFFD;
        len = 1;
      }
    } else if (len == 0) {
      cp = 0xFFFD;
      len = 1;
    }
    i += len;
    if (cp >= 0x10000) {
      // Code points above 0xFFFF become a surrogate pair: U+1F600 gives D83D DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

}  // namespace

platform::device::SimulatedDevice* CurrentActivity() { return g_activity; }
void SetCurrentActivity(platform::device::SimulatedDevice* activity) { g_activity = activity; }

void GameSDKInterface::Setup(Environment environment) {
  g_environment = std::move(environment);
  // Destroys the current implementation, so a reference taken from instance() earlier must not be
  // used after this.
  g_instance.reset();
}

const GameSDKInterface::Environment& GameSDKInterface::environment() { return g_environment; }

GameSDKInterface& GameSDKInterface::instance() {
  if (!g_instance) {
    if (g_environment.useDefault)
      g_instance = std::make_unique<SDKInterfaceDefault>(g_environment.application);
    else
      g_instance = std::make_unique<SDKInterfaceAndroid>(g_environment.ownedFolders);
  }
  return *g_instance;
}

void GameSDKInterface::Use(std::unique_ptr<GameSDKInterface> implementation) {
  // Passing null makes the next instance() build one from the stored environment.
  g_instance = std::move(implementation);
}

std::int32_t AndroidIdHash(const std::string& androidId) {
  const std::u16string units = utf16(androidId);
  // Unsigned, so the multiplications wrap instead of overflowing. Units at even indexes go into a,
  // those at odd indexes into b.
  std::uint32_t a = 5381, b = 5381;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (i % 2 == 0) a = (a * 33u) ^ units[i];
    else b = (b * 33u) ^ units[i];
  }
  return static_cast<std::int32_t>(a + b * 1566083941u);
}

std::string UuidFromAndroidId(const std::string& androidId) {
  const std::int32_t h = AndroidIdHash(androidId);
  // For h = -2 the sign extension fills the upper half with ones, and the text is
  // ffffffff-ffff-fffe-ffff-fffe00000000.
  const auto most = static_cast<std::uint64_t>(static_cast<std::int64_t>(h));
  const auto least = static_cast<std::uint64_t>(static_cast<std::uint32_t>(h)) << 32;
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(most >> 32),
                static_cast<unsigned>((most >> 16) & 0xFFFF), static_cast<unsigned>(most & 0xFFFF),
                static_cast<unsigned>(least >> 48),
                static_cast<unsigned long long>(least & 0xFFFFFFFFFFFFull));
  return text;
}

}  // namespace lifeshell
