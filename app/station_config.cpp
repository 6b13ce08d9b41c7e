// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/station_config.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <toml++/toml.h>

#include "telemetry/files/small_file.h"
#include "telemetry/value_text.h"

namespace nevo {

namespace {

// kTextOrNumber takes a quoted text or a finite number; its refusal message names only the number.
enum class Type { kText, kNumber, kWhole, kFlag, kTexts, kTextOrNumber };

struct Key {
  const char* name;
  Type type;
};

// The options a station's file may give: what a station that runs by
// itself is made of. The rest (outputs, LOGs) belong on the command line.
constexpr Key kKeys[] = {
    {"station", Type::kText},      {"latitude", Type::kNumber},  {"longitude", Type::kNumber},
    {"locator", Type::kText},      {"norad-id", Type::kWhole},   {"kiss", Type::kText},
    {"aprs-is", Type::kText},      {"baud", Type::kWhole},       {"source", Type::kTexts},
    {"login", Type::kText},        {"log", Type::kText},         {"archive", Type::kText},
    {"limits", Type::kText},       {"correction", Type::kTextOrNumber},
    {"threads", Type::kWhole},     {"no-report", Type::kFlag},   {"alarm-status", Type::kFlag},
    {"forward", Type::kTexts},     {"forward-replays", Type::kFlag},
};

// 1 << 20 is 1048576 bytes, the 1 MiB the refusal message names.
constexpr std::size_t kMaxFileBytes = 1 << 20;

// Words for the "takes ..." message; the final empty return is reached only by a value outside the
// enum.
const char* TypeWords(Type type) {
  switch (type) {
    case Type::kText:
      return "a text in quotes";
    case Type::kNumber:
      return "a number";
    case Type::kWhole:
      return "a whole number";
    case Type::kFlag:
      return "true or false";
    case Type::kTexts:
      return "a text or a list of texts";
    case Type::kTextOrNumber:
      return "a number";
  }
  return "";
}

// A number as the command line would give it: never in a locale's form.
std::string NumberText(const toml::node& node) {
  // Whole numbers are printed exactly (latitude = 49 gives "49"); others go through
  // FormatRoundTrip. The dereference relies on callers having checked that the node is a number.
  if (const auto whole = node.value_exact<std::int64_t>()) return std::to_string(*whole);
  return FormatRoundTrip(*node.value<double>());
}

}  // namespace

// Pairs alternate: letters A-R, digits, letters A-X, digits; letters in either case. "JN49ar"
// passes, and so does "jn49AR"; "JS49" fails because S is past R.
bool IsLocator(std::string_view text) {
  if (text.size() != 4 && text.size() != 6 && text.size() != 8) return false;
  const auto in = [](char c, char first, char last) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper >= first && upper <= last;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Positions 0-1 are letters, 2-3 and 6-7 are digits, 4-5 are letters.
    const bool ok = i < 2 ? in(c, 'A', 'R') : i < 4 || i >= 6 ? (c >= '0' && c <= '9') : in(c, 'A', 'X');
    if (!ok) return false;
  }
  return true;
}

std::optional<std::vector<std::string>> ConfigArguments(const std::string& path, std::string& problem) {
  const auto refused = [&](std::uint64_t line, const std::string& why) {
    problem = path + (line != 0 ? ", line " + std::to_string(line) : std::string()) + ": " + why;
    return std::nullopt;
  };
  const SmallFile file = ReadSmallFile(path, kMaxFileBytes);
  // Not a regular file and too large share one message; any other fault gives the system's error
  // text.
  if (file.fault == SmallFileFault::kNotRegular || file.fault == SmallFileFault::kTooLarge) {
    return refused(0, "is not a configuration file (a regular file of at most 1 MiB)");
  }
  if (file.fault != SmallFileFault::kNone) return refused(0, std::string("cannot be read: ") + std::strerror(file.error));
  const std::string& text = file.text;

  toml::table document;
  // A TOML syntax error is reported at the line where toml++ says it starts.
  try {
    document = toml::parse(text, path);
  } catch (const toml::parse_error& error) {
    return refused(error.source().begin.line, std::string(error.description()));
  }
  std::vector<std::string> args;
  for (auto&& [name, node] : document) {
    const std::uint64_t line = name.source().begin.line;
    const Key* key = nullptr;
    // Key names are unique, so at most one entry matches.
    for (const Key& candidate : kKeys) {
      if (name.str() == candidate.name) key = &candidate;
    }
    // The first unknown key refuses the whole file; nothing is returned in part.
    if (key == nullptr) return refused(line, "unknown key '" + std::string(name.str()) + "'");
    const std::string option = "--" + std::string(key->name);
    const auto wrong = [&] {
      return refused(line, "'" + std::string(key->name) + "' takes " + TypeWords(key->type));
    };
    switch (key->type) {
      case Type::kText:
        if (!node.is_string()) return wrong();
        // Checked here, so a bad locator is reported with its line in the file.
        if (std::string_view(key->name) == "locator" && !IsLocator(*node.value<std::string>())) {
          return refused(line, "'locator' '" + *node.value<std::string>() +
                                   "' is no Maidenhead locator (such as JN49 or JN49ar)");
        }
        args.push_back(option + "=" + *node.value<std::string>());
        break;
      case Type::kNumber:
        // An integer is accepted where a number is asked for; isfinite refuses TOML's inf and nan.
        if (!(node.is_integer() || node.is_floating_point()) || !std::isfinite(*node.value<double>())) return wrong();
        args.push_back(option + "=" + NumberText(node));
        break;
      case Type::kWhole:
        if (!node.is_integer()) return wrong();
        args.push_back(option + "=" + NumberText(node));
        break;
      case Type::kTextOrNumber:
        if (node.is_string()) {
          args.push_back(option + "=" + *node.value<std::string>());
        } else if ((node.is_integer() || node.is_floating_point()) && std::isfinite(*node.value<double>())) {
          args.push_back(option + "=" + NumberText(node));
        } else {
          return wrong();
        }
        break;
      case Type::kFlag:
        if (!node.is_boolean()) return wrong();
        // false adds nothing; true adds the bare option, such as --no-report.
        if (*node.value<bool>()) args.push_back(option);
        break;
      case Type::kTexts:
        // One text or a list: source = ["A", "B"] gives --source=A --source=B, an empty list gives
        // nothing, and any item that is not text refuses the file.
        if (node.is_string()) {
          args.push_back(option + "=" + *node.value<std::string>());
        } else if (const toml::array* list = node.as_array()) {
          for (const toml::node& item : *list) {
            if (!item.is_string()) return wrong();
            args.push_back(option + "=" + *item.value<std::string>());
          }
        } else {
          return wrong();
        }
        break;
    }
  }
  return args;
}

}  // namespace nevo
