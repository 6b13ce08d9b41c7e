// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/outputs/csv_export.h"

#include <algorithm>
#include <cmath>

#include "telemetry/text_encoding.h"
#include "telemetry/value_text.h"

namespace nevo {

namespace {

// 256 << 10 is 262144 bytes, the quarter megabyte at which WriteCsv hands a piece to its sink.
constexpr std::size_t kPieceBytes = 256 << 10;

// A cell, quoted when it holds a separator, a quote or a line end.
void AppendCell(std::string& row, std::string_view text) {
  // Only text holding a comma, quote, CR or LF is quoted. Inside the quotes each quote is doubled,
  // so a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    row += text;
    return;
  }
  row += '"';
  for (const char c : text) {
    if (c == '"') row += '"';
    row += c;
  }
  row += '"';
}

// Logs come from a web service: a spreadsheet must not run their text.
void AppendTextCell(std::string& row, std::string_view text) {
  // The first byte is checked before conversion. The apostrophe goes in front of the converted
  // text, and AppendCell may still quote the result.
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
    AppendCell(row, "'" + Windows1252ToUtf8(text));
  } else {
    AppendCell(row, Windows1252ToUtf8(text));
  }
}

}  // namespace

// Only the record's Analog flag decides the kind.
bool IsAnalogFrame(const FrameRecord& frame) { return frame.Analog; }

bool CsvSelection::HasColumn(int c) const {
  // An empty list selects every channel. Otherwise this is a linear search of the chosen channels.
  return channels.empty() || std::find(channels.begin(), channels.end(), c) != channels.end();
}

bool CsvSelection::HasRow(const Pass& state, std::size_t n) const {
  // Frames are counted from 1, so n above the load's size has no row even when last is SIZE_MAX.
  if (n < first || n > last || n > state.Frames.size()) return false;
  if (channels.empty()) return true;
  const bool analog = state.Frames.IsAnalog(n);  // the flag, without making the whole record
  // Channels at kFirstAnalogChannel and above belong to analog frames. With only a sensor channel
  // chosen, an analog frame has no row.
  return std::any_of(channels.begin(), channels.end(), [analog](int c) { return (c >= kFirstAnalogChannel) == analog; });
}

std::string CsvHeader(const ChannelTable& channels, bool log_column, const CsvSelection& selection) {
  // The optional "log," comes first, which IsCsvExportHeader strips before matching
  // kCsvHeaderStart.
  std::string row = log_column ? "log," + std::string(kCsvHeaderStart) : std::string(kCsvHeaderStart);
  for (int c = 0; c < kChannelCount; ++c) {
    if (!selection.HasColumn(c)) continue;
    const ChannelRecord& channel = channels[static_cast<std::size_t>(c)];
    std::string name = channel.Name;
    // Trailing spaces go, so "Temp   " becomes "Temp". An all-space name gives npos + 1 = 0 and
    // becomes empty.
    name.erase(name.find_last_not_of(' ') + 1);
    if (!channel.Unit.empty()) name += " [" + channel.Unit + "]";
    AppendCell(row, Windows1252ToUtf8(name));
    row += ',';
  }
  // There is no comma after "frame text". Each limit column writes its own leading comma.
  row += "frame text";
  if (selection.limits != nullptr) {
    for (int c = 0; c < kChannelCount; ++c) {
      // AppendCsvRow uses the same condition, which keeps the limit cells under their headers.
      if (!(*selection.limits)[static_cast<std::size_t>(c)] || !selection.HasColumn(c)) continue;
      std::string name = channels[static_cast<std::size_t>(c)].Name;
      name.erase(name.find_last_not_of(' ') + 1);
      row += ',';
      AppendCell(row, Windows1252ToUtf8(name) + " limit");
    }
  }
  row += "\r\n";
  return row;
}

void AppendCsvRow(std::string& row, const Pass& state, std::size_t n, bool log_column, std::uint64_t number,
                  const CsvSelection& selection, const LimitWatch* watch) {
  const FrameRecord& frame = state.Frames[n];
  const bool analog = IsAnalogFrame(frame);
  if (log_column) {
    const std::uint16_t log = state.Frames.LogIndex(n);
    // A log index past LogFileNames gives an empty cell, not an error.
    AppendTextCell(row, log < state.LogFileNames.size() ? std::string_view(state.LogFileNames[log]) : std::string_view());
    row += ',';
  }
  row += std::to_string(number != 0 ? number : n);
  // The comma after the prefix is added below, once the prefix cell is written.
  row += analog ? ",analog," : ",sensor,";
  AppendTextCell(row, frame.Prefix);
  row += ',';
  if (!analog) {
    // Whole seconds, written out in full: never an exponent form.
    row += FormatShortest(frame.TimeStamp);
    row += ',';
    row += FormatTimeStamp(std::llround(frame.TimeStamp));
  } else {
    // For an analog frame this comma and the one after the prefix leave both time-stamp cells
    // empty.
    row += ',';
  }
  for (int c = 0; c < kChannelCount; ++c) {
    if (!selection.HasColumn(c)) continue;
    row += ',';
    // The column stays, but a channel of the other kind leaves its cell empty.
    if ((c >= kFirstAnalogChannel) == analog) row += FormatRoundTrip(frame.Values[c]);
  }
  row += ',';
  AppendTextCell(row, frame.FrameText);
  if (selection.limits != nullptr) {
    for (int c = 0; c < kChannelCount; ++c) {
      if (!(*selection.limits)[static_cast<std::size_t>(c)] || !selection.HasColumn(c)) continue;
      row += ',';
      // Without a watch the limit columns are still written, empty, so the row keeps the header's
      // width.
      if (watch != nullptr && (c >= kFirstAnalogChannel) == analog) row += StateName(watch->State(c));
    }
  }
  row += "\r\n";
}

bool WriteCsv(const Pass& state, const std::function<bool(std::string_view)>& sink, bool log_column,
              const CsvSelection& selection) {
  std::string piece = CsvHeader(state.Channels, log_column, selection);
  // The extra 4096 bytes leave room for the last row, which may carry a piece past kPieceBytes
  // before it is flushed.
  piece.reserve(kPieceBytes + 4096);
  const std::size_t last = std::min(selection.last, state.Frames.size());
  // A frame's limit states depend on the frames before it: the watch looks
  // at every frame from the first, written or not.
  std::optional<LimitWatch> watch;
  if (selection.limits != nullptr) watch.emplace(*selection.limits);
  std::vector<LimitEvent> events;
  // Without limits the loop starts at selection.first, but never before frame 1.
  const std::size_t start = watch ? 1 : std::max<std::size_t>(selection.first, 1);
  for (std::size_t n = start; n <= last; ++n) {
    if (watch) {
      const FrameRecord frame = state.Frames[n];
      events.clear();
      watch->Look(frame.Analog, frame.Values, events);
    }
    // The watch has already seen frame n, so its states hold for this row whether or not the row
    // is written.
    if (n < selection.first || !selection.HasRow(state, n)) continue;
    AppendCsvRow(piece, state, n, log_column, 0, selection, watch ? &*watch : nullptr);
    if (piece.size() >= kPieceBytes) {
      if (!sink(piece)) return false;
      piece.clear();
    }
  }
  // The last piece goes out even when no row was added, so the header alone still reaches the
  // sink.
  return sink(piece);
}

ReplaceRules CsvReplaceRules(const ProtectedFiles& protect, bool force) {
  // With force, a default ExistingFileRule takes the place of the empty-or-earlier-export check.
  // Protected files still go through protect.
  return ReplaceRules{&protect, {}, force ? ExistingFileRule() : OnlyEmptyOrEarlier(OwnOutput::kCsvExport)};
}

bool CsvTargetAllowed(const std::string& path, const CsvFileRules& rules, std::string& error) {
  PathInfo info;
  // The path details MayReplace fills in are not used here.
  return MayReplace(path, CsvReplaceRules(rules.protect, rules.force), info, error);
}

std::optional<Problem> WriteCsvFile(const Pass& state, const std::string& path, const CsvFileRules& rules,
                                    FileId* written) {
  AtomicFile file;
  bool stopped = false;
  const auto write = [&](std::string_view piece) {
    // go_on is asked before each piece. Without a go_on, stopped stays false.
    stopped = rules.go_on && !rules.go_on();
    return !stopped && file.Write(piece);
  };
  // Each step runs only if the one before succeeded, so Commit runs only after the whole CSV
  // reached the file.
  const bool done = file.Open(path, CsvReplaceRules(rules.protect, rules.force)) &&
                    WriteCsv(state, write, rules.log_column, rules.selection) && file.Commit();
  if (!done) {
    // Without an OS error the error number is 0.
    return stopped ? Problem{ProblemKind::kCsvNotWritten, "the writing was interrupted", 0, path, 0}
                   : Problem{ProblemKind::kCsvNotWritten, file.Error(), 0, path, file.ErrorNumber()};
  }
  // written is set only after a successful Commit.
  if (written != nullptr) *written = file.CommittedId();
  return std::nullopt;
}

}  // namespace nevo
