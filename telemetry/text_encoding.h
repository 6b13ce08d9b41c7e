// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace nevo {

// Logs and reports are Windows-1252 text; displays and exports speak UTF-8.
// The five bytes that Windows-1252 leaves undefined keep their Latin-1 meaning.
[[nodiscard]] std::string Windows1252ToUtf8(std::string_view text);

}  // namespace nevo
