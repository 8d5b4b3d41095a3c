/*
 * Makes a uniquely named folder under the system's temporary path and offers whole-file reads and
 * writes, which write() applies below that folder.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

namespace testsupport {

TempDir::TempDir(std::string_view prefix) {
  std::random_device seed;
  std::string name(prefix);
  name += '-';
  name += std::to_string(::getpid());
  name += '-';
  // The random number tells apart folders that one process makes with the same prefix, as in
  // lifeshell-4242-987.
  name += std::to_string(seed());
  path_ = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code overload reports a failure instead of throwing, which would terminate the
  // program in a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& content) const {
  const std::filesystem::path file = path_ / relative;
  writeFile(file, content);
  return file;
}

}  // namespace testsupport
