// SPDX-License-Identifier: GPL-3.0-or-later
// A whole load with the report on: every line is a frame, and the report has
// the lines of the header and of one block per frame of its kind.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "telemetry/outputs/csv_export.h"
#include "fuzz/fuzz_support.h"
#include "telemetry/load/log_decoder.h"

namespace {

const std::filesystem::path& Folder() {
  // One folder serves the whole run and is made on first use; if mkdtemp fails, the run aborts.
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "nevo-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using nevo::fuzz::Check;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string log = (Folder() / "pass.txt").string();
  const std::string report = (Folder() / "pass.tlm").string();
  // The previous input's report is removed, so the exists check below speaks of this load only.
  std::filesystem::remove(report);
  {
    std::ofstream out(log, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  nevo::Pass state;
  nevo::InitChannels(state.Channels);
  nevo::LoadSettings settings;
  // The parity of the size picks the prefix mode, so inputs reach both modes.
  settings.prefix_mode = size % 2 == 0;
  settings.memory_limit = std::size_t{256} << 20;
  const nevo::LoadOutcome outcome = nevo::LoadTelemetryFile(state, log, settings);

  const auto lines = nevo::fuzz::ReferenceLines(bytes);
  // A file whose first line is a CSV export header must be refused: no frames are replaced and no
  // report is written.
  if (!lines.empty() && nevo::IsCsvExportHeader(lines.front())) {
    Check(!outcome.frames_replaced && !std::filesystem::exists(report), "a CSV export is no log");
    return 0;
  }
  Check(outcome.complete && outcome.frames_replaced, "a file that can be read loads completely");
  Check(state.FrameCount().value_or(0) == lines.size(), "one frame per line");
  Check(state.Frames.size() == lines.size(), "the store holds every frame");
  // SensorFrameCount is dereferenced here and below, so a complete load must give it a value.
  Check(*state.SensorFrameCount() + state.AnalogFrameCount() == lines.size(), "every frame has one kind");
  Check(outcome.report_written, "a report for every log that was read");

  std::ifstream in(report, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string written = text.str();
  std::size_t line_ends = 0;
  // Each CR LF pair found is counted, and the search goes on two bytes past it.
  for (std::size_t at = written.find("\r\n"); at != std::string::npos; at = written.find("\r\n", at + 2)) ++line_ends;
  // The report has 3 header lines, 18 lines per sensor frame and 14 per analog frame. Two sensor
  // frames and one analog frame give 3 + 36 + 14 = 53.
  Check(line_ends == 3 + 18 * *state.SensorFrameCount() + 14 * state.AnalogFrameCount(),
        "the report has a block per frame of its kind");
  return 0;
}
