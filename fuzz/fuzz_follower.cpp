// SPDX-License-Identifier: GPL-3.0-or-later
// Following a log through random appends, looks, rotations (with lines
// still written to the old file), deletions and new files at its name:
// the followed frames are, in order, those of one load of each file that
// stood at the name, and nothing is loaded anew.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "telemetry/load/log_decoder.h"
#include "telemetry/load/log_follower.h"

namespace {

namespace fs = std::filesystem;
using nevo::fuzz::Check;

const fs::path& Folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "nevo-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

void Append(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << bytes;
}

std::string Content(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The frames of one load of a file's bytes, as texts.
void LoadedTexts(const std::string& bytes, std::vector<std::string>& texts) {
  const fs::path other = Folder() / "other.txt";
  { std::ofstream(other, std::ios::binary | std::ios::trunc) << bytes; }
  nevo::Pass pass;
  nevo::InitChannels(pass.Channels);
  nevo::LoadSettings settings;
  settings.write_report = false;
  (void)nevo::LoadTelemetryFile(pass, other.string(), settings);
  for (std::size_t n = 1; n <= pass.Frames.size(); ++n) {
    texts.emplace_back(std::string(pass.Frames.Prefix(n)) + "|" + std::string(pass.Frames.FrameText(n)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const auto& entry : fs::directory_iterator(Folder())) fs::remove(entry.path());
  const fs::path log = Folder() / "pass.txt";
  // The files that stood at the name, in order; where each is now.
  std::vector<fs::path> files = {Folder() / "file0"};
  { std::ofstream(files[0], std::ios::binary) << ""; }
  fs::create_hard_link(files[0], log);
  nevo::Pass pass;
  nevo::InitChannels(pass.Channels);
  nevo::LoadSettings settings;
  settings.complete_lines_only = true;
  // Each look is long after the last: a file that left the name is let go
  // at the look after the one that saw it leave.
  auto now = std::chrono::steady_clock::time_point{};
  nevo::LogFollower follower(pass, log.string(), settings, nevo::LoadTelemetryFile(pass, log.string(), settings),
                             [&now] { return now += std::chrono::seconds(nevo::LogFollower::kRotationGraceSeconds); });

  // The model: the files the follower has taken up, and the one it reads.
  std::vector<std::size_t> followed = {0};
  bool reading = true;  // it has a file open
  bool at_name = true;  // files.back() stands at the name
  const auto look = [&] {
    for (;;) {
      const nevo::LogFollower::Step step = follower.Poll();
      Check(step.change != nevo::LogFollower::Change::kRestart, "appends alone never load the log anew");
      Check(step.change != nevo::LogFollower::Change::kStopped, "following goes on");
      if (!step.more) break;
    }
    if (at_name && (!reading || followed.back() != files.size() - 1)) followed.push_back(files.size() - 1);
    reading = at_name;
  };

  std::size_t at = 0;
  const auto next = [&] { return at < size ? data[at++] : std::uint8_t{0}; };
  while (at < size) {
    const std::uint8_t op = next() % 6;
    if (op == 0 || op == 5) {
      // Bytes for the file at the name, or for the one the follower still
      // reads after it left the name (the station had it open).
      const std::size_t count = std::min<std::size_t>(next() % 64 + 1, size - at);
      const std::string bytes(reinterpret_cast<const char*>(data + at), count);
      at += count;
      const bool old_open = reading && (!at_name || followed.back() != files.size() - 1);
      if (op == 5 && old_open) {
        Append(files[followed.back()], bytes);
      } else if (at_name) {
        Append(log, bytes);
      }
    } else if (op == 1) {
      look();
    } else if (op == 2 && at_name) {
      // Rotation: the log is renamed away and a new one takes the name.
      fs::remove(log);
      files.push_back(Folder() / ("file" + std::to_string(files.size())));
      { std::ofstream(files.back(), std::ios::binary) << ""; }
      fs::create_hard_link(files.back(), log);
    } else if (op == 3 && at_name) {
      fs::remove(log);
      at_name = false;
    } else if (op == 4 && !at_name) {
      files.push_back(Folder() / ("file" + std::to_string(files.size())));
      { std::ofstream(files.back(), std::ios::binary) << ""; }
      fs::create_hard_link(files.back(), log);
      at_name = true;
    }
  }
  look();
  look();

  std::vector<std::string> expected;
  for (std::size_t i = 0; i < followed.size(); ++i) {
    std::string bytes = Content(files[followed[i]]);
    // The file read now may still end in a line being written: it waits.
    if (i + 1 == followed.size() && reading) {
      const std::size_t end = bytes.find_last_of("\r\n");
      bytes.resize(end == std::string::npos ? 0 : end + 1);
    }
    LoadedTexts(bytes, expected);
  }
  Check(pass.Frames.size() == expected.size(), "one frame per line of every file followed");
  for (std::size_t n = 1; n <= pass.Frames.size(); ++n) {
    Check(std::string(pass.Frames.Prefix(n)) + "|" + std::string(pass.Frames.FrameText(n)) == expected[n - 1],
          "the frames of each file, in order");
  }
  return 0;
}
