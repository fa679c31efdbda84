// `registry_tool check` and `format --check`: the files judged, and their findings written in the
// form asked for.
#include <algorithm>
#include <string>
#include <vector>

#include "document/annotations.hpp"
#include "document/conventions.hpp"
#include "document/failed_checks.hpp"
#include "document/format.hpp"
#include "document/unified_diff.hpp"
#include "io.hpp"
#include "json/span.hpp"
#include "json/writer.hpp"
#include "options.hpp"
#include "runner/stop.hpp"
#include "subcommands.hpp"

namespace admin_cli::registry_tool {

using admin_cli::document::DocumentEntry;
using admin_cli::document::EntryReader;
using admin_cli::models::restaurant::JsonRestaurant;
using admin_cli::models::restaurant::ReadError;
namespace checks = admin_cli::services::restaurant::tests;

namespace {

// A failure on one line: a failed comparison's values follow its message after "; ".
std::string one_line(const admin_cli::runner::Failure& failure) {
    if (!failure.values) return failure.message;
    return failure.message + "; left: " + failure.values->left + "; right: " + failure.values->right;
}

// What became of one check on a document's records: nothing when it passed, else its failure and
// where in the document it stands.
struct CheckOutcome {
    std::string_view name;
    std::optional<admin_cli::runner::Failure> stop;
    admin_cli::document::Span place;
};

using admin_cli::document::Finding;
using admin_cli::document::Rule;
using admin_cli::document::Severity;

// What `check` or `format --check` found in one file.
struct FileReport {
    std::string_view path;
    Decoded decoded;                     // the file's text, and for `check` its records
    std::vector<CheckOutcome> outcomes;  // `check`: one per check of the suite
    std::vector<Finding> findings;       // the conventions and warnings, or the line not in the layout
    int status = 0;                      // 2: the file could not be read; 1: it does not read
};

bool is_warning(const Finding& finding) {
    return admin_cli::document::rule_severity(finding.rule) == Severity::kWarning;
}

// Every finding of `report` as the annotation forms give them: the failed checks, a read error,
// then the findings.
admin_cli::document::FileFindings annotated(const FileReport& report) {
    admin_cli::document::FileFindings file{report.path, report.decoded.text(), {}};
    for (const CheckOutcome& outcome : report.outcomes) {
        if (outcome.stop) {
            file.findings.push_back({Rule::kFailedCheck,
                                     "check " + std::string(outcome.name) + " failed: " + one_line(*outcome.stop),
                                     outcome.place});
        }
    }
    if (const auto& error = report.decoded.error) {
        file.findings.push_back({Rule::kReadError, error->message, error->span});
    }
    file.findings.insert(file.findings.end(), report.findings.begin(), report.findings.end());
    return file;
}

// The exit status of a file's findings: 1 on an error, or on a warning when `strict`.
int findings_status(const FileReport& report, bool strict) {
    if (report.status != 0) return report.status;
    for (const CheckOutcome& outcome : report.outcomes) {
        if (outcome.stop) return 1;
    }
    for (const Finding& finding : report.findings) {
        if (!is_warning(finding) || strict) return 1;
    }
    return 0;
}

// The JSON object of one file: its path, its checks (`check` only), findings and read error.
// Where a finding or a read error stands, as the JSON forms give it.
void write_place(admin_cli::json::ObjectWriter& object, const admin_cli::json::Span& place) {
    object.member("line", place.line)
        .member("column", place.column)
        .member("end_line", place.end_line)
        .member("end_column", place.end_column);
}

}  // namespace

// `"error"`: the read error (after the file's name when `file` is given), or null.
void write_error(admin_cli::json::ObjectWriter& object, const ReadError* error, std::optional<std::string_view> file) {
    if (error == nullptr) {
        object.member("error", nullptr);
        return;
    }
    auto shown = object.object("error", admin_cli::json::Layout::kInline);
    if (file) shown.member("file", *file);
    shown.member("message", error->message);
    write_place(shown, error->span);
}

namespace {

void write_file_json(admin_cli::json::ObjectWriter& object, const FileReport& report, bool with_checks) {
    using admin_cli::json::Layout;
    object.member("file", report.path);
    if (with_checks) {
        auto checks = object.array("checks", Layout::kIndented);
        for (const CheckOutcome& outcome : report.outcomes) {
            auto check = checks.object(Layout::kInline);
            check.member("name", outcome.name).member("passed", !outcome.stop);
            if (const auto& failure = outcome.stop) {
                const auto side = [&](std::string admin_cli::runner::ComparedValues::*value) {
                    return failure->values ? std::optional(failure->values.value().*value) : std::nullopt;
                };
                check.member("message", failure->message)
                    .member("left", side(&admin_cli::runner::ComparedValues::left))
                    .member("right", side(&admin_cli::runner::ComparedValues::right));
                write_place(check, outcome.place);
            }
        }
    }
    {
        auto list = object.array("findings", Layout::kIndented);
        for (const auto& finding : report.findings) {
            auto item = list.object(Layout::kInline);
            item.member("rule", admin_cli::document::rule_id(finding.rule))
                .member("severity",
                        admin_cli::document::severity_name(admin_cli::document::rule_severity(finding.rule)))
                .member("message", finding.message);
            write_place(item, finding.span);
        }
    }
    write_error(object, report.decoded.error ? &*report.decoded.error : nullptr);
}

// The reports of the files in the annotation form or JSON: one JSON object for one file, an
// array of them for several. Files that could not be read are left out.
std::string structured(const std::vector<FileReport>& reports, OutputFormat format, bool with_checks) {
    std::vector<const FileReport*> read;
    for (const FileReport& report : reports) {
        if (report.status != 2) read.push_back(&report);
    }
    if (format == OutputFormat::kJson) {
        using admin_cli::json::Layout;
        std::string out;
        if (reports.size() == 1) {
            if (read.empty()) return out;  // the error on standard error says it all
            admin_cli::json::ObjectWriter object(out, Layout::kIndented);
            write_file_json(object, *read[0], with_checks);
        } else {
            admin_cli::json::ArrayWriter array(out, Layout::kIndented);
            for (const FileReport* report : read) {
                auto object = array.object(Layout::kIndented);
                write_file_json(object, *report, with_checks);
            }
        }
        return out + "\n";
    }
    std::vector<admin_cli::document::FileFindings> files;
    for (const FileReport* report : read) files.push_back(annotated(*report));
    switch (format) {
        case OutputFormat::kSarif:
            return admin_cli::document::sarif_log(files,
                                                  {"registry_tool", ADMIN_CLI_VERSION, ADMIN_CLI_INFORMATION_URI});
        case OutputFormat::kGithub: return admin_cli::document::github_commands(files);
        default: return admin_cli::document::gitlab_report(files);
    }
}

// The text report of one file that read: a line per failed check, per broken convention and per
// warning, each `FILE:LINE:COLUMN: RULE: message`, then the summary, after `FILE: ` when `named`.
std::string check_text(const FileReport& report, bool named) {
    std::string text = admin_cli::document::text_lines(annotated(report));
    std::size_t failed_checks = 0;
    for (const CheckOutcome& outcome : report.outcomes) {
        if (outcome.stop) ++failed_checks;
    }
    std::vector<Rule> broken_rules;
    std::size_t warnings = 0;
    for (const auto& finding : report.findings) {
        if (is_warning(finding)) {
            ++warnings;
        } else if (broken_rules.empty() || broken_rules.back() != finding.rule) {
            broken_rules.push_back(finding.rule);
        }
    }
    const std::string prefix = named ? shown(report.path) + ": " : "";
    const std::string warned =
        warnings == 0 ? "" : ", `" + std::to_string(warnings) + "` " + (warnings == 1 ? "warning" : "warnings");
    if (failed_checks == 0 && broken_rules.empty()) {
        text += prefix + "every check and convention holds" + warned + "\n";
    } else {
        text += prefix + "`" + std::to_string(failed_checks) + "` of `" + std::to_string(checks::kChecks.size()) +
                "` checks failed, `" + std::to_string(broken_rules.size()) + "` " +
                (broken_rules.size() == 1 ? "convention" : "conventions") + " broken" + warned + "\n";
    }
    return text;
}

// Judges each FILE of `check` or `format --check` with `judge(report, several)`, which fills in
// the report and returns its text lines, and writes the reports in the form asked for; returns the
// worst exit status of the files (warnings count with `strict`).
template <class Judge>
int judge_files(const Operands& operands, bool with_checks, bool strict, Judge judge) {
    const std::vector<std::string_view> files = distinct_files(operands.files);
    const bool several = files.size() > 1;
    std::vector<FileReport> reports(files.size());
    int status = 0;
    std::string text;
    for (std::size_t i = 0; i < files.size(); ++i) {
        FileReport& report = reports[i];
        report.path = files[i];
        text += judge(report, several);
        status = std::max(status, findings_status(report, strict));
        // A text report is written file by file; the file's text is not needed again.
        if (operands.format == OutputFormat::kText) report.decoded = Decoded();
    }
    const std::string out =
        operands.format == OutputFormat::kText ? text : structured(reports, operands.format, with_checks);
    const int written = print(out);
    return written != 0 ? written : status;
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
        report.decoded = read_document("check", Arguments(&report.path, 1), operands.bounds, several);
        report.status = report.decoded.status;
        if (report.status != 0) return std::string();
        Decoded& decoded = report.decoded;
        for (const checks::Check& record_check : checks::kChecks) {
            report.outcomes.push_back({record_check.site.name, admin_cli::runner::failure_of([&] {
                                           record_check.body(decoded.records, roster.roster);
                                       }),
                                       admin_cli::document::kStartOfText});
        }
        report.findings = admin_cli::document::convention_findings(decoded.text(), decoded.records, roster.roster);
        // Where each failed check stands: its body is run again on parts of the records, lent.
        for (std::size_t k = 0; k < checks::kChecks.size(); ++k) {
            CheckOutcome& outcome = report.outcomes[k];
            if (!outcome.stop) continue;
            outcome.place = admin_cli::document::failed_check_span(decoded.text(), decoded.records, roster.roster,
                                                                   checks::kChecks[k].body, *outcome.stop);
        }
        return check_text(report, several);
    });
}

int format_check(const Operands& operands) {
    if (const int status = files_usage("format --check", operands.files); status != 0) return status;
    return judge_files(operands, false, false, [&](FileReport& report, bool several) {
        report.decoded.document = read_text("format", Arguments(&report.path, 1), operands.bounds);
        report.status = report.decoded.document.status;
        if (report.status != 0) return std::string();
        const std::string_view document = report.decoded.text();
        report.status = require_readable(document, &report.decoded.error, several ? report.path : std::string_view{});
        if (report.status != 0) return std::string();
        std::string lines;
        admin_cli::json::LineIndex line_index(document);
        const auto changed = admin_cli::document::changed_ranges(document, layout_of(document));
        // Past the cost of the shortest script, the ranges are the bounded search's, and say so.
        const std::string said =
            changed.approximate ? "not in the document layout (approximate lines)" : "not in the document layout";
        for (const auto& range : changed.ranges) {
            // A range of no lines is the place before its line where lines go in.
            const std::size_t last = range.first + (range.count == 0 ? 0 : range.count - 1);
            report.findings.push_back({Rule::kNotFormatted, said, line_index.span(range.first, last)});
            const std::string named =
                std::to_string(range.first) + (last > range.first ? "-" + std::to_string(last) : "");
            lines += shown(std::string(report.path) + ":" + named + ": " + said) + "\n";
        }
        return lines;
    });
}

}  // namespace admin_cli::registry_tool
