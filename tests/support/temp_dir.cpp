// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace nevo::test {

// A name no other test takes: made with create_directory, which fails
// where the name exists.
TempDir::TempDir() {
  // One generator per thread, seeded once, so threads that make folders at once do not share its
  // state.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "nevo-test-";
    // sizeof kLetters - 1 is 36, leaving out the terminating null.
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    std::error_code error;
    // An existing name gives false without an error and another name is tried; any other failure
    // throws at once.
    if (std::filesystem::create_directory(path, error)) {
      // Only the owner may enter; a failure to set this is not reported.
      std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
      m_path = path;
      return;
    }
    if (error) throw std::runtime_error("no test folder can be made: " + error.message());
  }
  throw std::runtime_error("no free name for a test folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code form keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(m_path, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  // The stream is checked after writing, so a file that did not open and a write that failed both
  // throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace nevo::test
