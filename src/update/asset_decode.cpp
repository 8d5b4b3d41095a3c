/*
 * Turns the bytes of a package entry into a typed asset, chosen by the file extension of its name.
 * AssetDecoders::decode looks the extension up in one registry shared by the process, copies the
 * decoder out under the lock and runs it after releasing the lock; a name without a decoder
 * becomes a text asset. The sound decoders work out length, channels and rate but keep the encoded
 * bytes, pictures are decoded to pixels, and the other built-in kinds keep their bytes as they
 * are.
 */
#include <cstring>
#include <map>
#include <mutex>

#include "platform/audio/audio.h"
#include "platform/audio/wave.h"
#include "platform/images/images.h"
#include "update/asset.h"

namespace lifeshell {

namespace {

// The caller must make sure that four bytes can be read from the offset. The casts to unsigned
// char stop a byte of 0x80 or more from being sign-extended over the higher bits; the bytes 44 AC
// 00 00 give 0xAC44, which is 44100.
std::uint32_t le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint64_t le64(const std::string& b, std::size_t at) {
  return static_cast<std::uint64_t>(le32(b, at)) | static_cast<std::uint64_t>(le32(b, at + 4)) << 32;
}

std::span<const std::uint8_t> bytesOf(const std::string& bytes) {
  return std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// RIFF/WAVE: the layout and length as sound output reads them.
std::shared_ptr<Asset> decodeWav(const std::string& name, std::string bytes, std::string* error) {
  if (!platform::audio::wave::isWave(bytesOf(bytes))) {
    if (error) *error = "not a WAVE file: " + name;
    return nullptr;
  }
  const auto clip = platform::audio::AudioClip::decode(name, bytesOf(bytes));
  if (!clip || clip->channels <= 0 || clip->frequency <= 0) {
    if (error) *error = "damaged WAVE file: " + name;
    return nullptr;
  }
  return std::make_shared<AudioClip>(name, std::move(bytes), clip->length, clip->channels, clip->frequency);
}

// Ogg Vorbis: the identification header gives channels and rate, the last page's granule
// position the number of samples.
std::shared_ptr<Asset> decodeOgg(const std::string& name, std::string bytes, std::string* error) {
  const std::size_t id = bytes.find(std::string("\x01vorbis", 7));
  // The rate ends 16 bytes after the packet's start: 7 of signature, 4 of version, 1 of channels
  // and 4 of rate, so this test covers both reads below.
  if (bytes.compare(0, 4, "OggS") != 0 || id == std::string::npos || id + 16 > bytes.size()) {
    if (error) *error = "not an Ogg Vorbis file: " + name;
    return nullptr;
  }
  const int channels = static_cast<unsigned char>(bytes[id + 11]);
  const int frequency = static_cast<int>(le32(bytes, id + 12));
  std::uint64_t samples = 0;
  const std::size_t last = bytes.rfind("OggS");
  // The granule position takes bytes 6 to 13 of the page header, hence the 14.
  if (last != std::string::npos && last + 14 <= bytes.size()) samples = le64(bytes, last + 6);
  // A position with all bits set means that no packet ends on the page, so the length is unknown
  // and becomes 0; 441000 samples at 44100 give 10 seconds.
  const double length = frequency > 0 && samples != ~0ull ? static_cast<double>(samples) / frequency : 0.0;
  return std::make_shared<AudioClip>(name, std::move(bytes), length, channels, frequency);
}

// MP3: the length a gapless decoder gives (the frames less the encoder's delay and padding).
// Bytes that hold no MPEG frame still load, as a clip without length (the players leave it
// silent).
std::shared_ptr<Asset> decodeMp3(const std::string& name, std::string bytes, std::string*) {
  const auto clip = platform::audio::AudioClip::decode(name, bytesOf(bytes));
  if (!clip) return std::make_shared<AudioClip>(name, std::move(bytes), 0.0, 0, 0);
  return std::make_shared<AudioClip>(name, std::move(bytes), clip->length, clip->channels, clip->frequency);
}

std::shared_ptr<Asset> decodePicture(const std::string& name, std::string bytes, std::string* error) {
  std::string why;
  auto image = platform::images::decode(bytes, &why);
  if (!image) {
    if (error) *error = why + ": " + name;
    return nullptr;
  }
  return std::make_shared<Texture2D>(name, image->width, image->height, std::move(image->rgba));
}

template <class Kind>
std::shared_ptr<Asset> keep(const std::string& name, std::string bytes, std::string*) {
  return std::make_shared<Kind>(name, std::move(bytes));
}

struct Registry {
  std::mutex mutex;  // asynchronous loads decode on the loader's thread
  std::map<std::string, AssetDecoders::Decoder> byExtension;

  Registry() {
    // Keys carry the dot and are matched exactly, in lower case; the package client passes
    // lowercased names.
    for (const char* ext : {".png", ".jpg", ".jpeg", ".bmp", ".tga", ".gif"}) byExtension[ext] = decodePicture;
    byExtension[".wav"] = decodeWav;
    byExtension[".ogg"] = decodeOgg;
    byExtension[".mp3"] = decodeMp3;
    byExtension[".mat"] = keep<Material>;
    byExtension[".ttf"] = keep<Font>;
    byExtension[".otf"] = keep<Font>;
    byExtension[".asset"] = keep<SkeletonData>;
    byExtension[".controller"] = keep<AnimatorController>;
  }
};

Registry& registry() {
  static Registry instance;
  return instance;
}

std::string extensionOf(const std::string& name) {
  const auto slash = name.rfind('/');
  const auto dot = name.rfind('.');
  // A dot before the last slash belongs to a folder: a.b/readme has no extension, while
  // ui/logo.png gives .png.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot);
}

}  // namespace

void AssetDecoders::add(std::string extension, Decoder decoder) {
  std::lock_guard lock(registry().mutex);
  registry().byExtension[std::move(extension)] = std::move(decoder);
}

void AssetDecoders::remove(const std::string& extension) {
  std::lock_guard lock(registry().mutex);
  registry().byExtension.erase(extension);
}

std::shared_ptr<Asset> AssetDecoders::decode(const std::string& name, std::string bytes, std::string* error) {
  Decoder decoder;
  {
    std::lock_guard lock(registry().mutex);
    const auto it = registry().byExtension.find(extensionOf(name));
    // Copied so that the decoder runs unlocked: a slow decode does not hold up others, and a
    // decoder may call add() or remove(), which lock the same mutex.
    if (it != registry().byExtension.end()) decoder = it->second;
  }
  if (!decoder) return std::make_shared<TextAsset>(name, std::move(bytes));
  return decoder(name, std::move(bytes), error);
}

}  // namespace lifeshell
