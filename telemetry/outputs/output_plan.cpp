// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/outputs/output_plan.h"

#include "telemetry/outputs/csv_export.h"
#include "telemetry/outputs/own_outputs.h"

namespace nevo {

bool OutputPlan::Protect(const std::string& path, std::string description) {
  FileId id;
  // When the path cannot be identified, nothing is protected and the call returns false.
  if (!IdentifyFile(path, id)) return false;
  Protect(id, std::move(description));
  return true;
}

void OutputPlan::Protect(const FileId& id, std::string description) {
  m_protected.Add(id, std::move(description));
}

ReplaceRules OutputPlan::ReportRules(const std::optional<FileId>& log, bool named, bool force) const {
  // The rules point at m_protected, so this plan must outlive them.
  ReplaceRules rules{&m_protected, {}, {}};
  if (log) rules.also = ProtectedFile{*log, "the log itself"};
  // Without a check here, only protected files and the log limit a default-named or forced report.
  if (named && !force) rules.existing = OnlyEmptyOrEarlier(OwnOutput::kReport);
  return rules;
}

std::string OutputPlan::ClaimReport(const std::string& report, const std::string& log, std::size_t index) {
  // emplace keeps the first claim. If log A (index 0) claims a path, a later claim by index 0 gets
  // empty, and a claim by index 1 gets "A".
  const auto [claim, fresh] = m_claimed_reports.emplace(PlaceKey(report), Claim{log, index});
  return fresh || claim->second.index == index ? std::string() : claim->second.log;
}

OutputPlan::CsvVerdict OutputPlan::CsvTarget(const std::string& path) const {
  const auto claim = m_claimed_reports.find(PlaceKey(path));
  if (claim != m_claimed_reports.end()) {
    // A report claimed in this run is refused before the disk is looked at.
    return {Verdict::kNever, "it is the report of " + claim->second.log + ", which this command writes"};
  }
  PathInfo info;
  CsvVerdict verdict;
  // When the unforced rule passes, the default verdict is kFree with an empty why.
  if (MayReplace(path, CsvReplaceRules(m_protected, false), info, verdict.why)) return {};
  // What only the user's word may replace; the rest nothing may.
  std::string never;
  // kAsk keeps the unforced refusal as why. kNever takes the reason even force would not get past.
  verdict.verdict = MayReplace(path, CsvReplaceRules(m_protected, true), info, never) ? Verdict::kAsk : Verdict::kNever;
  if (verdict.verdict == Verdict::kNever) verdict.why = never;
  return verdict;
}

}  // namespace nevo
