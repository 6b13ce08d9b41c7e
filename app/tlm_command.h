// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line tool, as a function that tests can call.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace nevo {

// Runs nevo-tlm with args (without the program name). Returns the exit
// status: 0 when every log loaded with its report (if asked for), 1 otherwise,
// 2 for a usage error.
int RunTlmCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace nevo
