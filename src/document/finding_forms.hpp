// Every form in which registry_tool writes the findings on its files, behind one call: the text
// lines of terminals, the JSON report, and the forms of code review and CI (annotations.hpp).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "document/annotations.hpp"
#include "document/findings.hpp"
#include "json/writer.hpp"

namespace admin_cli::document {

enum class Form { kText, kJson, kSarif, kGithub, kGitlab };

struct RenderOptions {
    // The findings come from `check` (the suite's checks ran: the JSON objects carry `checks`, the
    // text ends each file with a summary) or, false, from `format --check` (its lines not in the layout).
    bool checks = true;
    // Several files were named: each summary names its file, and the JSON form is an array.
    bool several = false;
    ToolInfo tool;  // for SARIF
};

// `files` (those that could be read, in the order named) in `form`:
// - kText, for `check`: a line per finding, `FILE:LINE:COLUMN: RULE: message`, at the start of its
//   span, then a summary line (after `FILE: ` when `several`): "every check and convention holds"
//   or "`F` of `N` checks failed, `C` conventions broken", and the warnings; for `format --check`:
//   a line `FILE:FIRST-LAST: message` per range of lines (`FILE:LINE: ...` for one line). Every line
//   is shown through json::displayable. A file with a read error gives no line (its error is written
//   on standard error).
// - kJson: per file an object of "file", "checks" (for `check`: "name", "passed", and for a failure
//   "message", "left", "right" and the span of its finding), "findings" (every finding but the read
//   error: "rule", "severity", "message", the span) and "error" (the read error, or null); one
//   object, or an array of them when `several` (nothing for no file that read); ends in a line break.
// - kSarif, kGithub, kGitlab: as annotations.hpp writes them.
std::string render(std::span<const FileFindings> files, Form form, const RenderOptions& options);

// `"error"`: the read error `error` (after the file's name when `file` is given), or null.
void write_read_error(json::ObjectWriter& object, const Finding* error,
                      std::optional<std::string_view> file = std::nullopt);

}  // namespace admin_cli::document
