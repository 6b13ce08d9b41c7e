// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/limits/limits_file.h"

#include <cmath>
#include <cstring>
#include <toml++/toml.h>

#include "telemetry/files/small_file.h"
#include "telemetry/text_encoding.h"
#include "telemetry/value_text.h"

namespace nevo {

namespace {

// The 1 MiB cap that the kTooLarge message names.
constexpr std::size_t kMaxFileBytes = 1 << 20;

struct Key {
  const char* name;
  std::optional<double> ChannelLimits::*bound;  // none: persistence
};
// The four bounds come first, from lowest to highest: the out-of-order message uses kKeys[i] and
// kKeys[j] to name order[i] and order[j], so these entries must keep this order.
constexpr Key kKeys[] = {
    {"red_low", &ChannelLimits::red_low},
    {"yellow_low", &ChannelLimits::yellow_low},
    {"yellow_high", &ChannelLimits::yellow_high},
    {"red_high", &ChannelLimits::red_high},
    {"persistence", nullptr},
};

std::uint64_t LineOf(const toml::source_region& where) { return where.begin.line; }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::string LimitsName(const ChannelTable& channels, int channel) {
  std::string name = channels[static_cast<std::size_t>(channel)].Name;
  // Trailing spaces are cut; for a name of only spaces, npos + 1 wraps to 0 and the whole name is
  // erased.
  name.erase(name.find_last_not_of(' ') + 1);
  return Windows1252ToUtf8(name);
}

std::optional<Limits> ParseLimits(std::string_view text, const std::string& file, Problem& problem) {
  // Sets problem and returns nullopt, which converts to an empty optional<Limits>.
  const auto refused = [&](std::uint64_t line, std::string why) {
    problem = Problem{ProblemKind::kLimitsRefused, std::move(why), line, file, 0};
    return std::nullopt;
  };
  ChannelTable channels;
  InitChannels(channels);
  toml::table document;
  try {
    // toml::parse throws parse_error on bad TOML, which is reported at the error's line.
    document = toml::parse(text, file);
  } catch (const toml::parse_error& error) {
    return refused(LineOf(error.source()), std::string(error.description()) + ".");
  }
  Limits limits;
  for (auto&& [key, node] : document) {
    const std::uint64_t line = LineOf(key.source());
    int channel = -1;
    // A key must equal a channel's trimmed UTF-8 name exactly.
    for (int c = 0; c < kChannelCount; ++c) {
      if (LimitsName(channels, c) == key.str()) channel = c;
    }
    if (channel < 0) return refused(line, "no channel is named " + Quoted(key.str()) + ".");
    const toml::table* table = node.as_table();
    if (table == nullptr) return refused(line, Quoted(key.str()) + " is not a table of limits.");
    ChannelLimits bounds;
    // A persistence does not count as a limit, so a table holding only persistence leaves its
    // channel without limits.
    bool any = false;
    for (auto&& [name, value] : *table) {
      const std::uint64_t at = LineOf(name.source());
      const Key* known = nullptr;
      for (const Key& candidate : kKeys) {
        if (name.str() == candidate.name) known = &candidate;
      }
      if (known == nullptr) {
        return refused(at, Quoted(name.str()) + " is no key of a channel's limits (red_low, yellow_low, "
                                                "yellow_high, red_high, persistence).");
      }
      const std::string where = std::string(name.str()) + " of " + Quoted(key.str());
      if (known->bound == nullptr) {
        const std::optional<std::int64_t> frames = value.value_exact<std::int64_t>();
        // Only a TOML integer passes: 2.0 is refused. The range 1..kMaxPersistence keeps the cast
        // to uint32 exact.
        if (!value.is_integer() || !frames || *frames < 1 || *frames > kMaxPersistence) {
          return refused(at, where + " is not a whole number of frames from 1 to " +
                                 std::to_string(kMaxPersistence) + ".");
        }
        bounds.persistence = static_cast<std::uint32_t>(*frames);
        continue;
      }
      // value<double> also takes integers, so red_low = 3 reads as 3.0; inf and nan fail isfinite
      // and are refused.
      const std::optional<double> number = value.value<double>();
      if (!(value.is_integer() || value.is_floating_point()) || !number || !std::isfinite(*number)) {
        return refused(at, where + " is not a number.");
      }
      // The pointer to member writes the bound this key names.
      bounds.*(known->bound) = *number;
      any = true;
    }
    // Each limit lies within the one outside it.
    const std::optional<double> ChannelLimits::*order[] = {&ChannelLimits::red_low, &ChannelLimits::yellow_low,
                                                           &ChannelLimits::yellow_high, &ChannelLimits::red_high};
    // Every pair is compared, not only neighbours, so red_low 5 above red_high 3 is caught even
    // with no yellow limits; the problem is given at the table's line.
    for (std::size_t i = 0; i < 4; ++i) {
      for (std::size_t j = i + 1; j < 4; ++j) {
        const std::optional<double>& lower = bounds.*order[i];
        const std::optional<double>& upper = bounds.*order[j];
        if (lower && upper && *lower > *upper) {
          return refused(line, "the limits of " + Quoted(key.str()) + " are out of order: " + kKeys[i].name + " " +
                                   FormatShortest(*lower) + " is above " + kKeys[j].name + " " +
                                   FormatShortest(*upper) + ".");
        }
      }
    }
    // A channel missing from the file, or whose table sets no bound, stays without limits.
    if (any) limits[static_cast<std::size_t>(channel)] = bounds;
  }
  return limits;
}

std::optional<Limits> ReadLimitsFile(const std::string& path, Problem& problem) {
  const SmallFile file = ReadSmallFile(path, kMaxFileBytes);
  const auto failed = [&](std::string why) {
    problem = Problem{ProblemKind::kLimitsRefused, std::move(why), 0, path, file.error};
    return std::nullopt;
  };
  switch (file.fault) {
    case SmallFileFault::kNone:
      return ParseLimits(file.text, path, problem);
    case SmallFileFault::kNotRegular:
      return failed("is not a regular file.");
    case SmallFileFault::kTooLarge:
      return failed("is larger than a limits file can be (1 MiB).");
    case SmallFileFault::kCannotOpen:
    case SmallFileFault::kReadError:
      break;
  }
  // Failing to open and failing to read give the same strerror message.
  return failed(std::string("cannot be read: ") + std::strerror(file.error) + ".");
}

std::string LimitsText(const Limits& limits) {
  ChannelTable channels;
  InitChannels(channels);
  std::string text;
  for (int c = 0; c < kChannelCount; ++c) {
    const std::optional<ChannelLimits>& bounds = limits[static_cast<std::size_t>(c)];
    if (!bounds) continue;
    // Tables after the first are set apart by a blank line.
    if (!text.empty()) text += "\n";
    text += "[" + Quoted(LimitsName(channels, c)) + "]\n";
    for (const Key& key : kKeys) {
      if (key.bound == nullptr) {
        // Persistence is written only when it is not 1, because an absent persistence reads back
        // as 1.
        if (bounds->persistence != 1) text += std::string(key.name) + " = " + std::to_string(bounds->persistence) + "\n";
      } else if (const std::optional<double>& value = (*bounds).*(key.bound)) {
        // The shortest text that reads back as the same number (limits are finite).
        text += std::string(key.name) + " = " + FormatRoundTrip(*value) + "\n";
      }
    }
  }
  // With no limited channel the text is empty, and ParseLimits reads an empty text back as no
  // limits.
  return text;
}

}  // namespace nevo
