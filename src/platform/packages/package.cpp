/*
 * Opens ZIP archives from a file or from memory and serves their entries by lowercased name. Both
 * ways of opening end in adopt, which walks the archive's directory once and builds the index that
 * contains, assetSize and read search. The index does not change afterwards, so it is searched
 * without the lock. The mutex guards the archive handle, which unload drops and the other methods
 * use.
 */
#include "platform/packages/package.h"

#include <zip.h>

#include <algorithm>

#include "platform/packages/names.h"

namespace platform::packages {

struct Package::Archive {
  zip_t* zip = nullptr;
  std::string bytes;  // backing store of an archive opened from memory
  // The body runs before the members are destroyed, so the archive is closed while the buffer it
  // may read from still exists.
  ~Archive() {
    if (zip) zip_discard(zip);  // read-only: never write anything back
  }
};

namespace {

std::string zipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // Copied into a string because the text belongs to the error object, which is finished on the
  // next line.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

// Defaulted here rather than in the header, since deleting the unique_ptr's Archive needs the
// complete type.
Package::~Package() = default;

std::shared_ptr<Package> Package::open(const std::filesystem::path& file, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    setError(error, "no such package file: " + file.string());
    return nullptr;
  }
  // On failure this overload returns the largest possible value, not 0, so such a file goes on to
  // zip_open, which then decides.
  if (std::filesystem::file_size(file, ec) == 0) {
    setError(error, "not a package (empty): " + file.string());
    return nullptr;
  }
  int code = 0;
  auto archive = std::make_unique<Archive>();
  archive->zip = zip_open(file.c_str(), ZIP_RDONLY, &code);
  if (!archive->zip) {
    setError(error, "not a package (" + zipErrorText(code) + "): " + file.string());
    return nullptr;
  }
  return adopt(std::move(archive), file, error);
}

std::shared_ptr<Package> Package::openBytes(std::string bytes, std::string* error) {
  // libzip takes an empty source for an empty archive; an empty download is no package.
  if (bytes.empty()) {
    setError(error, "not a package (empty)");
    return nullptr;
  }
  auto archive = std::make_unique<Archive>();
  // Moved to its final place before the source is made: the source points into this buffer, and
  // the 0 passed below leaves ownership here. The Archive sits on the heap, so handing its
  // unique_ptr on does not move the bytes.
  archive->bytes = std::move(bytes);
  zip_error_t zerror;
  zip_error_init(&zerror);
  zip_source_t* source =
      zip_source_buffer_create(archive->bytes.data(), archive->bytes.size(), 0, &zerror);
  if (!source) {
    setError(error, std::string("not a package (") + zip_error_strerror(&zerror) + ")");
    zip_error_fini(&zerror);
    return nullptr;
  }
  archive->zip = zip_open_from_source(source, ZIP_RDONLY, &zerror);
  if (!archive->zip) {
    setError(error, std::string("not a package (") + zip_error_strerror(&zerror) + ")");
    // Opening takes over the source only when it succeeds, so after a failure it must be freed
    // here.
    zip_source_free(source);
    zip_error_fini(&zerror);
    return nullptr;
  }
  zip_error_fini(&zerror);
  return adopt(std::move(archive), {}, error);
}

// Takes ownership of the archive; on failure it is closed when the argument is destroyed.
std::shared_ptr<Package> Package::adopt(std::unique_ptr<Archive> archive, std::filesystem::path file,
                                        std::string* error) {
  std::shared_ptr<Package> package(new Package());
  package->file_ = std::move(file);
  const zip_int64_t count = zip_get_num_entries(archive->zip, 0);
  if (count < 0) {
    setError(error, "not a package (no directory): " + package->file_.string());
    return nullptr;
  }
  package->names_.reserve(static_cast<std::size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    // The raw flag gives the name's bytes as stored, without converting their encoding.
    const char* raw = zip_get_name(archive->zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!raw) continue;
    const std::string_view name(raw);
    if (name.empty() || name.back() == '/') continue;  // folder entries hold no asset
    if (!isSafeRelativeName(name)) continue;
    std::string key = lowercase(name);
    // The first of several names that differ only in case wins: with "A/x.png" at 0 and "a/X.png"
    // at 3, "a/x.png" maps to 0 and is listed once. The stored number is the position in the
    // archive, counting skipped entries too.
    if (package->index_.emplace(key, static_cast<std::uint64_t>(i)).second)
      package->names_.push_back(std::move(key));
  }
  package->archive_ = std::move(archive);
  return package;
}

// Answers from the index alone, so it can still be true after unload, when read fails.
bool Package::contains(std::string_view assetPath) const {
  return index_.count(lowercase(assetPath)) != 0;
}

std::optional<std::uint64_t> Package::assetSize(std::string_view assetPath) const {
  const auto it = index_.find(lowercase(assetPath));
  if (it == index_.end()) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!archive_) return std::nullopt;
  zip_stat_t st;
  zip_stat_init(&st);
  // The size counts only if libzip marks it as valid.
  if (zip_stat_index(archive_->zip, it->second, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
  return st.size;
}

std::optional<std::string> Package::read(std::string_view assetPath, std::string* error) const {
  const std::string key = lowercase(assetPath);
  const auto it = index_.find(key);
  if (it == index_.end()) {
    setError(error, "no asset " + key + " in package " + file_.string());
    return std::nullopt;
  }
  // Held until the method returns, so unload waits for a read in progress and cannot close the
  // archive under an open entry.
  std::lock_guard lock(mutex_);
  if (!archive_) {
    setError(error, "package unloaded: " + file_.string());
    return std::nullopt;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_->zip, it->second, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    setError(error, "damaged entry " + key + " in package " + file_.string());
    return std::nullopt;
  }
  // Checked before the size is narrowed to size_t or used to allocate.
  if (st.size > kMaxAssetSize) {
    setError(error, "asset too large: " + key + " in package " + file_.string());
    return std::nullopt;
  }
  zip_file_t* entry = zip_fopen_index(archive_->zip, it->second, 0);
  if (!entry) {
    setError(error, std::string("cannot read ") + key + ": " + zip_strerror(archive_->zip));
    return std::nullopt;
  }
  // The recorded size is only a claim: start with at most 16 MiB and grow with what the entry
  // really yields; read once past its end so that libzip checks the CRC.
  const std::size_t claimed = static_cast<std::size_t>(st.size);
  std::string bytes(std::min<std::size_t>(claimed, 16u << 20), '\0');
  std::size_t filled = 0;
  bool ok = true;
  for (;;) {
    // Roughly doubles up to the recorded size: an entry of 40 MiB gets 16 MiB, then 32 MiB and one
    // byte, then 40 MiB.
    if (filled == bytes.size() && filled < claimed) bytes.resize(std::min(claimed, bytes.size() * 2 + 1));
    char spill[1];
    // True only once the whole recorded size has been filled, since otherwise the line above made
    // room. The read then asks for one spare byte: 0 is the proper end, 1 means the entry is too
    // long.
    const bool full = filled == bytes.size();
    const zip_int64_t got = zip_fread(entry, full ? spill : bytes.data() + filled, full ? 1 : bytes.size() - filled);
    if (got < 0) {
      setError(error, std::string("damaged entry ") + key + ": " + zip_file_strerror(entry));
      ok = false;
      break;
    }
    if (got == 0) break;
    if (full) {
      setError(error, "damaged entry " + key + ": longer than its recorded size");
      ok = false;
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  zip_fclose(entry);
  if (ok && filled != claimed) {
    setError(error, "damaged entry " + key + ": shorter than its recorded size");
    ok = false;
  }
  if (!ok) return std::nullopt;
  return bytes;
}

void Package::unload() {
  std::lock_guard lock(mutex_);
  // Only the archive goes; the index and the list of names stay.
  archive_.reset();
}

bool Package::loaded() const {
  std::lock_guard lock(mutex_);
  return archive_ != nullptr;
}

}  // namespace platform::packages
