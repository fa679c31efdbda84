// `registry_tool check` and `format --check`: the files judged, and their findings handed to the
// findings component, which writes them in the form asked for.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "document/conventions.hpp"
#include "document/failed_checks.hpp"
#include "document/finding_forms.hpp"
#include "document/findings.hpp"
#include "document/format.hpp"
#include "document/unified_diff.hpp"
#include "io.hpp"
#include "options.hpp"
#include "runner/stop.hpp"
#include "subcommands.hpp"

namespace admin_cli::registry_tool {

namespace checks = admin_cli::services::restaurant::tests;

namespace {

using admin_cli::document::FileFindings;
using admin_cli::document::Finding;
using admin_cli::document::Form;
using admin_cli::document::Rule;

// What `check` or `format --check` found in one file: the file's text (for `check` also its
// records) and its findings.
struct FileReport {
    Decoded decoded;
    FileFindings findings;
    int status = 0;  // 2: the file could not be read; 1: it does not read
};

Form form_of(OutputFormat format) {
    switch (format) {
        case OutputFormat::kJson: return Form::kJson;
        case OutputFormat::kSarif: return Form::kSarif;
        case OutputFormat::kGithub: return Form::kGithub;
        case OutputFormat::kGitlab: return Form::kGitlab;
        default: return Form::kText;
    }
}

// Judges each FILE of `check` or `format --check` with `judge(report, several)`, which fills in
// the report, and writes the findings of the files that could be read in the form asked for;
// returns the worst exit status of the files (warnings count with `strict`).
template <class Judge>
int judge_files(const Operands& operands, bool with_checks, bool strict, Judge judge) {
    const std::vector<std::string_view> files = distinct_files(operands.files);
    const admin_cli::document::RenderOptions options{
        with_checks, files.size() > 1, {"registry_tool", ADMIN_CLI_VERSION, ADMIN_CLI_INFORMATION_URI}};
    const Form form = form_of(operands.format);
    std::vector<FileReport> reports(files.size());
    std::vector<FileFindings> read;
    int status = 0;
    std::string text;
    for (std::size_t i = 0; i < files.size(); ++i) {
        FileReport& report = reports[i];
        report.findings.path = files[i];
        judge(report, options.several);
        report.findings.text = report.decoded.text();
        const bool fails = admin_cli::document::fails(report.findings, strict);
        status = std::max(status, report.status != 0 ? report.status : fails ? 1 : 0);
        if (report.status == 2) continue;
        if (form == Form::kText) {
            // A text report is written file by file; the file's text is not needed again.
            text += admin_cli::document::render({&report.findings, 1}, form, options);
            report = FileReport();
        } else {
            read.push_back(std::move(report.findings));
        }
    }
    const int written = print(form == Form::kText ? text : admin_cli::document::render(read, form, options));
    return written != 0 ? written : status;
}

// The suite's checks on the records of `report`, each failed one where it stands: its body is run
// again on parts of the records, lent; then the conventions and warnings.
void judge_records(FileReport& report, checks::Roster roster) {
    Decoded& decoded = report.decoded;
    std::vector<std::optional<admin_cli::runner::Failure>> failures;
    for (const checks::Check& record_check : checks::kChecks)
        failures.push_back(admin_cli::runner::failure_of([&] { record_check.body(decoded.records, roster); }));
    for (std::size_t k = 0; k < checks::kChecks.size(); ++k) {
        const auto span = failures[k] ? admin_cli::document::failed_check_span(decoded.text(), decoded.records, roster,
                                                                               checks::kChecks[k].body, *failures[k])
                                      : admin_cli::document::kStartOfText;
        admin_cli::document::add_check(report.findings, checks::kChecks[k].site.name, std::move(failures[k]), span);
    }
    std::vector<Finding> conventions =
        admin_cli::document::convention_findings(decoded.text(), decoded.records, roster);
    auto& findings = report.findings.findings;
    findings.insert(findings.end(), std::make_move_iterator(conventions.begin()),
                    std::make_move_iterator(conventions.end()));
}

// Keeps the read error of a file that does not read as its finding.
void keep_read_error(FileReport& report) {
    if (report.decoded.error)
        report.findings.findings.push_back(admin_cli::document::read_error_finding(*report.decoded.error));
}

}  // namespace

int check(Arguments arguments) {
    const Operands operands = operands_of("check", arguments);
    if (operands.status != 0) return operands.status;
    if (const int status = files_usage("check", operands.files, operands.roster); status != 0) return status;
    LoadedRoster roster;
    load_roster(operands.roster, operands.bounds, roster);
    if (roster.status != 0) return roster.status;
    return judge_files(operands, true, operands.strict, [&](FileReport& report, bool several) {
        report.decoded = read_document("check", Arguments(&report.findings.path, 1), operands.bounds, several);
        report.status = report.decoded.status;
        keep_read_error(report);
        if (report.status == 0) judge_records(report, roster.roster);
    });
}

int format_check(const Operands& operands) {
    if (const int status = files_usage("format --check", operands.files); status != 0) return status;
    return judge_files(operands, false, false, [&](FileReport& report, bool several) {
        const std::string_view path = report.findings.path;
        report.decoded.document = read_text("format", Arguments(&path, 1), operands.bounds);
        report.status = report.decoded.document.status;
        if (report.status != 0) return;
        const std::string_view document = report.decoded.text();
        report.status = require_readable(document, &report.decoded.error, several ? path : std::string_view{});
        keep_read_error(report);
        if (report.status != 0) return;
        admin_cli::document::LineSpans line_spans(document);
        const auto changed = admin_cli::document::changed_ranges(document, layout_of(document));
        // Past the cost of the shortest script, the ranges are the bounded search's, and say so.
        const std::string said =
            changed.approximate ? "not in the document layout (approximate lines)" : "not in the document layout";
        for (const auto& range : changed.ranges) {
            // A range of no lines is the place before its line where lines go in.
            const std::size_t last = range.first + (range.count == 0 ? 0 : range.count - 1);
            admin_cli::document::Span span = line_spans.span(range.first);
            const admin_cli::document::Span end = line_spans.span(last);
            span.end_offset = end.end_offset;
            span.end_line = end.end_line;
            span.end_column = end.end_column;
            report.findings.findings.push_back({Rule::kNotFormatted, said, span});
        }
    });
}

}  // namespace admin_cli::registry_tool
