// The forms of findings for code review and CI: a SARIF 2.1.0 log, GitHub workflow commands and a
// GitLab Code Quality report, which finding_forms.hpp's render() calls. Each renders the findings
// as they are, positions included, and computes none of its own.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/findings.hpp"

namespace admin_cli::document {

// The tool that made the findings, as a SARIF log names it.
struct ToolInfo {
    std::string_view name;
    std::string_view version;
    std::string_view information_uri;  // absolute; each rule's help is its README section under it
};

// One SARIF 2.1.0 log of one run: the driver with every rule of the rule table, and a result per
// finding with its rule, level, message, the file as a relative URI reference and the span as a
// region (columns in Unicode code points), and a partial fingerprint that does not change when
// unrelated lines move. Ends in a line break.
std::string sarif_log(std::span<const FileFindings> files, const ToolInfo& tool);

// One GitHub workflow command a line: `::error` or `::warning` with the file, the lines, the
// columns (left out when the span covers several lines) and the rule id as title, then the message.
// At most kGithubPerSeverity commands per severity; the rest are counted in one `::notice`.
inline constexpr std::size_t kGithubPerSeverity = 10;
std::string github_commands(std::span<const FileFindings> files);

// `text` escaped as GitHub's toolkit escapes a command's message (`%`, CR, LF) or, with
// `property`, a property's value (also `:` and `,`); between its line breaks, shown through
// json::displayable first, so that no control, hiding or reordering character reaches the log.
std::string github_escaped(std::string_view text, bool property);

// A GitLab Code Quality report: one JSON array of issues with their description, rule id, a
// fingerprint unique within the report that does not change when unrelated lines move, severity
// `major` (error) or `minor` (warning) and location (path and first line). Ends in a line break.
std::string gitlab_report(std::span<const FileFindings> files);

// The fingerprint of each finding of `file`, in order: 64 hexadecimal digits made from the path,
// the rule, the text of the span (the message for a finding without one, its numbers dropped) and
// how many findings before it in the file have the same; so equal for the same fault wherever it
// has moved, and different for any two findings of one file.
std::vector<std::string> fingerprints(const FileFindings& file);

}  // namespace admin_cli::document
