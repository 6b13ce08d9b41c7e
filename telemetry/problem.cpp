// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/problem.h"

#include <algorithm>

namespace nevo {

// Appends at the end, so All() keeps the order in which problems arose; this overload leaves error
// at 0.
void Problems::Add(ProblemKind kind, std::string text, std::uint64_t line, std::string file) {
  m_list.push_back({kind, std::move(text), line, std::move(file)});
}

bool Problems::Has(ProblemKind kind) const {
  return std::any_of(m_list.begin(), m_list.end(), [kind](const Problem& p) { return p.kind == kind; });
}

bool Problems::AnyFailure() const {
  return std::any_of(m_list.begin(), m_list.end(), [](const Problem& p) { return !p.IsWarning(); });
}

// True as soon as one problem's kind is missing from kinds. With an empty kinds list it is true
// for any problem at all, and with no problems it is false.
bool Problems::AnyBut(std::initializer_list<ProblemKind> kinds) const {
  return std::any_of(m_list.begin(), m_list.end(), [kinds](const Problem& p) {
    return std::find(kinds.begin(), kinds.end(), p.kind) == kinds.end();
  });
}

namespace {
// Shared by FailureText and WarningText. It puts a newline only between texts, never after the
// last one, and gives an empty string when no problem is on the requested side.
std::string Joined(const std::vector<Problem>& list, bool warnings) {
  std::string text;
  for (const Problem& p : list) {
    if (p.IsWarning() != warnings) continue;
    if (!text.empty()) text += '\n';
    text += p.text;
  }
  return text;
}
}  // namespace

std::string Problems::FailureText() const { return Joined(m_list, false); }
std::string Problems::WarningText() const { return Joined(m_list, true); }

}  // namespace nevo
