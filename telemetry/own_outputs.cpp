// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/own_outputs.h"

namespace nevo {

// Accepts the CSV export header with or without a leading "log," column by comparing its fixed
// start.
bool IsCsvExportHeader(std::string_view line) {
  if (line.substr(0, 4) == "log,") line.remove_prefix(4);
  return line.substr(0, kCsvHeaderStart.size()) == kCsvHeaderStart;
}

}  // namespace nevo
