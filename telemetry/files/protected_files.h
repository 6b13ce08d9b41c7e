// SPDX-License-Identifier: GPL-3.0-or-later
// The files a run must never replace, looked up by file identity: built once
// for a run, however many logs it has, and consulted by reference.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>

#include "telemetry/platform/file_status.h"

namespace nevo {

struct FileIdHash {
  [[nodiscard]] std::size_t operator()(const FileId& id) const noexcept {
    return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.inode) * 0x9E3779B97F4A7C15ull ^
                                           static_cast<unsigned long long>(id.device));
  }
};

// A file that must never be replaced, and how a message names it.
struct ProtectedFile {
  FileId id;
  std::string description;  // "the log", "a log of this call: pass.txt", ...
};

class ProtectedFiles {
 public:
  ProtectedFiles() = default;
  ProtectedFiles(std::initializer_list<ProtectedFile> files);

  // A file protected twice keeps its first description.
  void Add(const FileId& id, std::string description);
  // How messages name the file with identity id; null when it is not protected.
  [[nodiscard]] const std::string* Find(const FileId& id) const;
  [[nodiscard]] std::size_t size() const { return m_files.size(); }

 private:
  std::unordered_map<FileId, std::string, FileIdHash> m_files;
};

}  // namespace nevo
