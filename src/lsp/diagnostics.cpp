// The diagnostics form of findings.
#include "lsp/diagnostics.hpp"

#include <cstdint>

#include "lsp/session.hpp"

namespace admin_cli::lsp {

using json::Layout;

Range finding_range(const document::Finding& finding, const LineIndex& lines) {
    if (finding.span == document::kStartOfText) return lines.range(0, lines.line_end(0));
    return lines.range(finding.span.offset, finding.span.end_offset);
}

void write_diagnostic(json::ArrayWriter& array, const document::Finding& finding, const LineIndex& lines,
                      std::string_view information_uri) {
    auto diagnostic = array.object(Layout::kCompact);
    write_range(diagnostic, "range", finding_range(finding, lines));
    // Any severity other than kError is published as 2, so a finding that is not an error shows as
    // a warning.
    diagnostic.member("severity", finding.severity() == document::Severity::kError ? 1 : 2)
        .member("code", document::rule_id(finding.rule));
    {
        // The braces close codeDescription before source and message go on the diagnostic, because
        // a scope must not be written to while a scope made from it is still open.
        auto description = diagnostic.object("codeDescription", Layout::kCompact);
        description.member("href", document::rule_help_uri(information_uri, finding.rule));
    }
    diagnostic.member("source", "registry_tool").member("message", finding.message);
}

void write_diagnostics(json::ObjectWriter& params, std::string_view uri, std::int64_t version,
                       const document::FileFindings& file, const LineIndex& lines, std::string_view information_uri) {
    params.member("uri", uri).member("version", version);
    // The array's closing bracket is written when `diagnostics` leaves scope at return; a file
    // with no findings gives "diagnostics":[], which clears the editor's list.
    auto diagnostics = params.array("diagnostics", Layout::kCompact);
    for (const document::Finding& finding : file.findings) {
        write_diagnostic(diagnostics, finding, lines, information_uri);
    }
}

}  // namespace admin_cli::lsp
