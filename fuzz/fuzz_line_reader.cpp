// SPDX-License-Identifier: GPL-3.0-or-later
// The line reader against the reference split, with tiny blocks so that line
// ends fall across block borders everywhere.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "telemetry/load/line_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using nevo::fuzz::Check;
  if (size == 0) return 0;
  // The first byte picks the block size, 1 to 16 bytes.
  const std::size_t block = 1 + data[0] % 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int fd = ::memfd_create("log", MFD_CLOEXEC);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return 0;
  ::lseek(fd, 0, SEEK_SET);

  nevo::LineReader reader(fd, block);
  const auto expected = nevo::fuzz::ReferenceLines(bytes);
  std::size_t n = 0;
  std::string_view line;
  while (reader.Next(line)) {
    Check(n < expected.size(), "no more lines than the split");
    Check(line == expected[n], "each line as the split has it");
    ++n;
  }
  Check(n == expected.size(), "as many lines as the split");
  Check(reader.Error() == 0 && reader.BytesRead() == bytes.size(), "the whole file read");
  ::close(fd);
  return 0;
}
