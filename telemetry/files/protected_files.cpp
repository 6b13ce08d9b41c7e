// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/files/protected_files.h"

namespace nevo {

ProtectedFiles::ProtectedFiles(std::initializer_list<ProtectedFile> files) {
  for (const ProtectedFile& file : files) Add(file.id, file.description);
}

// try_emplace leaves an existing entry untouched, so the first description of a file wins.
void ProtectedFiles::Add(const FileId& id, std::string description) { m_files.try_emplace(id, std::move(description)); }

const std::string* ProtectedFiles::Find(const FileId& id) const {
  const auto found = m_files.find(id);
  // The pointer refers into the map, so it is valid only while this object lives.
  return found == m_files.end() ? nullptr : &found->second;
}

}  // namespace nevo
