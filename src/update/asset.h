#pragma once
// Assets taken out of resource packages. A loaded asset is shared: unloading its package does
// not free it while someone still holds it. Kinds whose engine or toolkit stand-in does not
// exist keep their data with their type name, so typed loads and mismatches still behave.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lifeshell {

class Asset {
 public:
  explicit Asset(std::string name) : name_(std::move(name)) {}
  virtual ~Asset() = default;
  Asset(const Asset&) = delete;
  Asset& operator=(const Asset&) = delete;

  // The asset path inside its package, lowercased.
  const std::string& name() const { return name_; }
  virtual const char* typeName() const = 0;

 private:
  std::string name_;
};

// Script texts, text tables, JSON data and any file without a more specific kind.
class TextAsset final : public Asset {
 public:
  static constexpr const char* kTypeName = "TextAsset";
  TextAsset(std::string name, std::string bytes) : Asset(std::move(name)), bytes_(std::move(bytes)) {}
  const char* typeName() const override { return kTypeName; }
  const std::string& text() const { return bytes_; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class Texture2D final : public Asset {
 public:
  static constexpr const char* kTypeName = "Texture2D";
  // `rgba`: width * height * 4 bytes, rows from the top.
  Texture2D(std::string name, int width, int height, std::shared_ptr<const std::uint8_t> rgba)
      : Asset(std::move(name)), width_(width), height_(height), rgba_(std::move(rgba)) {}
  const char* typeName() const override { return kTypeName; }
  int width() const { return width_; }
  int height() const { return height_; }
  const std::uint8_t* rgba() const { return rgba_.get(); }
  const std::shared_ptr<const std::uint8_t>& sharedPixels() const { return rgba_; }
  std::size_t size() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4; }

 private:
  int width_;
  int height_;
  std::shared_ptr<const std::uint8_t> rgba_;
};

// A picture made into a sprite: a rectangle of a texture and a pivot in pixels.
class Sprite final : public Asset {
 public:
  static constexpr const char* kTypeName = "Sprite";
  Sprite(std::string name, std::shared_ptr<const Texture2D> texture, float x, float y, float width, float height,
         float pivotX, float pivotY)
      : Asset(std::move(name)), texture_(std::move(texture)), x(x), y(y), width(width), height(height),
        pivotX(pivotX), pivotY(pivotY) {}
  const char* typeName() const override { return kTypeName; }
  const std::shared_ptr<const Texture2D>& texture() const { return texture_; }

 private:
  std::shared_ptr<const Texture2D> texture_;

 public:
  const float x, y, width, height, pivotX, pivotY;
};

class AudioClip final : public Asset {
 public:
  static constexpr const char* kTypeName = "AudioClip";
  AudioClip(std::string name, std::string bytes, double length, int channels, int frequency)
      : Asset(std::move(name)), bytes_(std::move(bytes)), length_(length), channels_(channels), frequency_(frequency) {}
  const char* typeName() const override { return kTypeName; }
  const std::string& bytes() const { return bytes_; }
  // Seconds; 0 when the format does not say (e.g. MP3).
  double length() const { return length_; }
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }

 private:
  std::string bytes_;
  double length_;
  int channels_;
  int frequency_;
};

// Kinds kept as their data: materials (".mat"), fonts (".ttf", ".otf"), skeleton data
// (".asset"), animator state machines (".controller").
class DataAsset : public Asset {
 public:
  DataAsset(std::string name, std::string bytes) : Asset(std::move(name)), bytes_(std::move(bytes)) {}
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

#define LIFESHELL_DATA_ASSET(Kind)                                                  \
  class Kind final : public DataAsset {                                             \
   public:                                                                          \
    static constexpr const char* kTypeName = #Kind;                                 \
    using DataAsset::DataAsset;                                                     \
    const char* typeName() const override { return kTypeName; }                     \
  };
LIFESHELL_DATA_ASSET(Material)
LIFESHELL_DATA_ASSET(Font)
LIFESHELL_DATA_ASSET(SkeletonData)
LIFESHELL_DATA_ASSET(AnimatorController)
#undef LIFESHELL_DATA_ASSET

// Turns a package entry into an asset by the entry's extension. Decoders for kinds that live
// in other layers (object templates) are added from start-up code.
class AssetDecoders {
 public:
  using Decoder = std::function<std::shared_ptr<Asset>(const std::string& name, std::string bytes, std::string* error)>;

  // `extension` with its dot, lowercase (".prefab"). Replaces an earlier decoder.
  static void add(std::string extension, Decoder decoder);
  static void remove(const std::string& extension);
  // Null with `error` when the bytes are not what the extension promises.
  static std::shared_ptr<Asset> decode(const std::string& name, std::string bytes, std::string* error = nullptr);
};

}  // namespace lifeshell
