// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a synthetic telemetry log: generate-sample-log FILE [LINES]
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "examples/log_generator.h"

int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    std::cout << "Usage: generate-sample-log FILE [LINES]\nWrites a synthetic telemetry log of LINES lines (120 by default) to FILE.\n";
    return 0;
  }
  // An option is never taken for a file name.
  if (argc < 2 || argc > 3 || first.starts_with('-')) {
    std::cerr << "Usage: generate-sample-log FILE [LINES]\n";
    return 2;
  }
  nevo::LogShape shape;
  if (argc == 3) shape.lines = std::strtoull(argv[2], nullptr, 10);
  if (!nevo::WriteSyntheticLog(argv[1], shape)) {
    std::cerr << "generate-sample-log: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
