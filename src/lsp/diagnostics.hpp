// The findings on a document as the protocol's diagnostics: the form of findings for editors,
// beside the text, JSON and CI forms of finding_forms.hpp, placed in the session's encoding.
#pragma once

#include <string_view>

#include "document/findings.hpp"
#include "json/writer.hpp"
#include "lsp/positions.hpp"

namespace admin_cli::lsp {

// Where `finding` stands in `lines`' text: its span; a finding that names no place of its own
// (kStartOfText: a count, a failed check about no one entry) spans the first line.
Range finding_range(const document::Finding& finding, const LineIndex& lines);

// One Diagnostic of `finding` into `array`: its range, severity (1 error, 2 warning), the rule id as
// code with its README entry (under `information_uri`) as codeDescription, source `registry_tool`
// and the message.
void write_diagnostic(json::ArrayWriter& array, const document::Finding& finding, const LineIndex& lines,
                      std::string_view information_uri);

// The parameters of textDocument/publishDiagnostics for the findings of `file` (every finding, the
// read error included) into `params`: "uri", "version" and "diagnostics".
void write_diagnostics(json::ObjectWriter& params, std::string_view uri, std::int64_t version,
                       const document::FileFindings& file, const LineIndex& lines, std::string_view information_uri);

}  // namespace admin_cli::lsp
