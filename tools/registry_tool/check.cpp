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
#include "json/span.hpp"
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
    bool cannot_read = false;  // the file could not be read (a file that does not read has decoded.error)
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

// The outcome of one judged file: the error of a file that cannot be read alone, else how its
// findings end the run (warnings count with `strict`) with the error of a file that does not read.
Outcome judged(FileReport& report, std::optional<Error> error, bool strict) {
    if (report.cannot_read) return std::move(*error);
    Outcome outcome = admin_cli::document::fails(report.findings, strict) ? Exit::kFailed : Exit::kSuccess;
    if (error) outcome += std::move(*error);
    return outcome;
}

// Judges each FILE of `check` or `format --check` with `judge(report, several)`, which fills in
// the report and returns the error of a file that cannot be read or does not read, and writes the
// findings of the files that could be read in the form asked for; the outcome's end is the worst
// of the files' (warnings count with `strict`).
template <class Judge>
Outcome judge_files(const Operands& operands, bool with_checks, bool strict, Judge judge) {
    const std::vector<std::string_view> files = distinct_files(operands.files);
    const admin_cli::document::RenderOptions options{
        with_checks, files.size() > 1, {"registry_tool", ADMIN_CLI_VERSION, ADMIN_CLI_INFORMATION_URI}};
    const Form form = form_of(operands.format);
    std::vector<FileReport> reports(files.size());
    std::vector<FileFindings> read;
    Outcome outcome;
    std::string text;
    for (std::size_t i = 0; i < files.size(); ++i) {
        FileReport& report = reports[i];
        report.findings.path = files[i];
        add_part(outcome, [&] {
            return working_on(files[i], [&] {
                std::optional<Error> error = judge(report, options.several);
                report.findings.text = report.decoded.text();
                Outcome part = judged(report, std::move(error), strict);
                if (report.cannot_read) return part;
                if (form == Form::kText) {
                    text += admin_cli::document::render({&report.findings, 1}, form, options);
                } else {
                    read.push_back(std::move(report.findings));
                }
                return part;
            });
        });
        // A text report is written file by file; the file's text is not needed again.
        if (form == Form::kText) report = FileReport();
    }
    add_part(outcome, [&] {
        if (form != Form::kText)
            text = working_on(files.back(), [&] { return admin_cli::document::render(read, form, options); });
        return print(text);
    });
    return outcome;
}

// Keeps the read error of a file that does not read as its finding; returns the error as `decode`
// shows it (named when `several`), or nothing.
std::optional<Error> keep_read_error(FileReport& report, bool several) {
    if (!report.decoded.error) return std::nullopt;
    report.findings.findings.push_back(admin_cli::document::read_error_finding(*report.decoded.error));
    return unreadable(report.decoded.text(), *report.decoded.error,
                      several ? report.findings.path : std::string_view{});
}

// The decoded document of FILE `report.findings.path` in `report`; or the error of a file that
// cannot be read (then `cannot_read`) or does not read (named when `several`).
std::optional<Error> read_into(FileReport& report, const Operands& operands, bool several) {
    Result<Decoded> decoded = read_document(report.findings.path, operands.bounds);
    if (!decoded.ok()) {
        report.cannot_read = true;
        return std::move(decoded.error());
    }
    report.decoded = std::move(decoded.value());
    return keep_read_error(report, several);
}

// The suite's checks on the records of `report`, each failed one where it stands: its body is run
// again on parts of the records, lent; then the conventions and warnings.
void judge_records(FileReport& report, admin_cli::services::restaurant::Roster roster) {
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

// The ranges of lines of `report`'s text that are not in the layout, as findings in `report`.
void layout_findings(FileReport& report) {
    const std::string_view document = report.decoded.text();
    admin_cli::json::LineIndex line_index(document);
    const auto changed = admin_cli::document::changed_ranges(document, layout_of(document));
    // Past the cost of the shortest script, the ranges are the bounded search's, and say so.
    const std::string said =
        changed.approximate ? "not in the document layout (approximate lines)" : "not in the document layout";
    for (const auto& range : changed.ranges) {
        // A range of no lines is the place before its line where lines go in.
        const std::size_t last = range.first + (range.count == 0 ? 0 : range.count - 1);
        report.findings.findings.push_back({Rule::kNotFormatted, said, line_index.span(range.first, last)});
    }
}

}  // namespace

Outcome check(const Operands& operands) {
    if (auto usage = files_usage("check", operands.files, operands.roster)) return usage_error(*usage);
    LoadedRoster roster;
    if (operands.roster) {
        const auto error =
            working_on(*operands.roster, [&] { return load_roster(operands.roster, operands.bounds, roster); });
        if (error) return *error;
    }
    return judge_files(operands, true, operands.strict, [&](FileReport& report, bool several) {
        std::optional<Error> error = read_into(report, operands, several);
        if (!error) judge_records(report, roster.roster);
        return error;
    });
}

Outcome format_check(const Operands& operands) {
    if (auto usage = files_usage("format --check", operands.files)) return usage_error(*usage);
    return judge_files(operands, false, false, [&](FileReport& report, bool several) -> std::optional<Error> {
        Result<Document> document = read_text(report.findings.path, operands.bounds);
        if (!document.ok()) {
            report.cannot_read = true;
            return std::move(document.error());
        }
        report.decoded.document = std::move(document.value());
        report.decoded.error = read_error_of(report.decoded.text());
        if (auto error = keep_read_error(report, several)) return error;
        layout_findings(report);
        return std::nullopt;
    });
}

}  // namespace admin_cli::registry_tool
