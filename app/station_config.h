// SPDX-License-Identifier: GPL-3.0-or-later
// A station's configuration file, in TOML: its keys are the long options'
// names at the top level (station = "N0CALL-10", latitude = 49.73,
// kiss = "127.0.0.1:8001", source = ["NEVO-1"], no-report = true, ...), and
// it stands for those options given before the command line's, so that
// the command line wins (a list given there replaces the file's).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nevo {

// The options the file at path gives, as command-line arguments; none,
// with problem naming the key and its line ("station.conf, line 3: ..."),
// when the file cannot be read, is no TOML, or has an unknown key, a value
// of the wrong type or a locator that is none.
[[nodiscard]] std::optional<std::vector<std::string>> ConfigArguments(const std::string& path, std::string& problem);

// Whether text is a Maidenhead locator of 4, 6 or 8 characters (JN49, JN49ar, JN49ar12).
[[nodiscard]] bool IsLocator(std::string_view text);

}  // namespace nevo
