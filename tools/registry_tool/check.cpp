// `registry_tool check` and `format --check`: the files judged, and their findings handed to the
// findings component, which writes them in the form asked for.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "document/conventions.hpp"
#include "document/finding_forms.hpp"
#include "document/findings.hpp"
#include "document/fixes.hpp"
#include "document/format.hpp"
#include "document/judge.hpp"
#include "document/unified_diff.hpp"
#include "files/in_place.hpp"
#include "io.hpp"
#include "json/span.hpp"
#include "options.hpp"
#include "subcommands.hpp"

namespace admin_cli::registry_tool {

namespace {

using admin_cli::document::FileFindings;
using admin_cli::document::Finding;
using admin_cli::document::Form;
using admin_cli::document::Rule;
using admin_cli::models::restaurant::ReadError;

// What `check` or `format --check` found in one file: the file's text (for `check` also its
// records) and its findings.
struct FileReport {
    Decoded decoded;
    std::optional<std::string> fixed;  // `check --fix`: the text as fixed, which is judged instead
    FileFindings findings;
    bool cannot_read = false;  // the file could not be read (a file that does not read has decoded.error)

    [[nodiscard]] std::string_view text() const noexcept { return fixed ? std::string_view(*fixed) : decoded.text(); }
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
                report.findings.text = report.text();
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

// The error of `report`'s file when it does not read (`error`), as `decode` shows it (named when
// `several`), or nothing.
std::optional<Error> unread(const FileReport& report, const std::optional<ReadError>& error, bool several) {
    if (!error) return std::nullopt;
    return unreadable(report.text(), *error, several ? report.findings.path : std::string_view{});
}

// Keeps the read error of a file that does not read as its finding; returns the error as `decode`
// shows it (named when `several`), or nothing.
std::optional<Error> keep_read_error(FileReport& report, bool several) {
    if (report.decoded.error)
        report.findings.findings.push_back(admin_cli::document::read_error_finding(*report.decoded.error));
    return unread(report, report.decoded.error, several);
}

// Judges `report`'s text into it; returns the error of a text that does not read (named when
// `several`), or nothing.
std::optional<Error> judge_text(FileReport& report, admin_cli::services::restaurant::Roster roster, bool several) {
    admin_cli::document::JudgedText judged =
        admin_cli::document::judge_document(report.findings.path, report.text(), roster, false);
    report.findings = std::move(judged.findings);
    return unread(report, judged.decoded.error, several);
}

// Judges FILE `report.findings.path` into `report`; returns the error of a file that cannot be read
// (then `cannot_read`) or does not read (named when `several`).
std::optional<Error> judge_into(FileReport& report, const Operands& operands,
                                admin_cli::services::restaurant::Roster roster, bool several) {
    Result<Document> document = read_text(report.findings.path, operands.bounds);
    if (!document.ok()) {
        report.cannot_read = true;
        return std::move(document.error());
    }
    report.decoded.document = std::move(document.value());
    return judge_text(report, roster, several);
}

// Writes `line` and a line feed on standard error, as it comes.
void tell(const std::string& line) { std::fprintf(stderr, "%s\n", shown(line).c_str()); }

// What `check --fix` says of FILE `path` on standard error: "FILE: N fixed, M remaining", and
// " (K fixable with --unsafe-fixes)" when K remaining findings have an unsafe fix.
void tell_fixed(std::string_view path, const admin_cli::document::FixResult& fixed) {
    std::string line = std::string(path) + ": " + std::to_string(fixed.fixed) + " fixed, " +
                       std::to_string(fixed.remaining) + " remaining";
    if (fixed.unsafe_remaining > 0)
        line += " (" + std::to_string(fixed.unsafe_remaining) + " fixable with --unsafe-fixes)";
    tell(line);
}

// `check --fix` of FILE `report.findings.path`: its fixes applied and the file rewritten in place
// (left alone when nothing changes), then the result judged into `report`; returns the error of a
// file that cannot be read or written (then `cannot_read`) or whose result does not read.
std::optional<Error> fix_into(FileReport& report, const Operands& operands,
                              admin_cli::services::restaurant::Roster roster, bool several) {
    admin_cli::files::InPlaceFile target;
    std::string error;
    if (!target.open(report.findings.path, error, document_bounds(operands.bounds))) {
        report.cannot_read = true;
        return trouble(error);
    }
    admin_cli::document::FixResult fixed =
        admin_cli::document::fix_document(report.findings.path, target.text(), roster, operands.unsafe_fixes);
    if (fixed.text != target.text() && !(target.write(fixed.text, error) && target.commit(error))) {
        report.cannot_read = true;
        return trouble(error);
    }
    tell_fixed(report.findings.path, fixed);
    report.fixed = std::move(fixed.text);
    return judge_text(report, roster, several);
}

// `check --fix --diff` of FILE `path`: the unified diff from it to what `--fix` would write, on
// standard output (exit 1 when it is not empty); nothing is written to the file.
Outcome fix_diff(std::string_view path, const Operands& operands, admin_cli::services::restaurant::Roster roster,
                 bool named) {
    Result<Document> document = read_text(path, operands.bounds);
    if (!document.ok()) return std::move(document.error());
    const std::string_view text = document.value().text();
    if (auto error = read_error_of(text)) return unreadable(text, *error, named ? path : std::string_view{});
    const admin_cli::document::FixResult fixed =
        admin_cli::document::fix_document(path, text, roster, operands.unsafe_fixes);
    tell_fixed(path, fixed);
    const std::string name(path);
    std::string reason;
    const auto outcome = admin_cli::document::write_unified_diff(
        text, [&](const admin_cli::document::PieceSink& sink) { return sink(fixed.text); }, name, name,
        [&](std::string_view piece) { return write_output(piece, reason); });
    using admin_cli::document::DiffOutcome;
    if (outcome == DiffOutcome::kRefused) return output_error(reason);
    return outcome == DiffOutcome::kEqual ? Exit::kSuccess : Exit::kFailed;
}

// The usage error of a `check` command line whose fixing options do not go together, or nothing.
std::optional<std::string> fix_usage(const Operands& operands) {
    if (operands.unsafe_fixes && !operands.fix) return "`check --unsafe-fixes` needs `--fix`";
    if (operands.diff && !operands.fix) return "`check --diff` needs `--fix`";
    if (!operands.fix) return files_usage("check", operands.files, operands.roster);
    if (operands.diff && operands.format_given) return "`check --fix --diff` takes no `--format`";
    const std::vector<std::string_view>& files = operands.files;
    if (!operands.diff && std::find(files.begin(), files.end(), std::string_view("-")) != files.end())
        return "`check --fix` needs a FILE, not `-`";
    return files_usage(operands.diff ? "check --fix --diff" : "check --fix", files, operands.roster);
}

// The ranges of lines of `report`'s text that are not in the layout, which `plan` (of that text,
// which reads) writes, as findings in `report`.
void layout_findings(FileReport& report, const admin_cli::document::FormatPlan& plan) {
    if (plan.formatted()) return;
    const std::string_view document = report.decoded.text();
    admin_cli::json::LineIndex line_index(document);
    const auto changed = admin_cli::document::changed_ranges(document, output_of(plan));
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
    if (auto usage = fix_usage(operands)) return usage_error(*usage);
    LoadedRoster roster;
    if (operands.roster) {
        const auto error =
            working_on(*operands.roster, [&] { return load_roster(operands.roster, operands.bounds, roster); });
        if (error) return *error;
    }
    if (operands.fix && operands.diff) {
        // Each FILE on its own, as `format --diff` takes them; the exit status is the worst of them.
        const std::vector<std::string_view> distinct = distinct_files(operands.files);
        Outcome worst;
        for (const std::string_view file : distinct) {
            add_part(worst, [&] {
                return working_on(file, [&] { return fix_diff(file, operands, roster.roster, distinct.size() > 1); });
            });
        }
        return worst;
    }
    return judge_files(operands, true, operands.strict, [&](FileReport& report, bool several) {
        return operands.fix ? fix_into(report, operands, roster.roster, several)
                            : judge_into(report, operands, roster.roster, several);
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
        // One read of the text: its records' first error, or which of its entries stand formatted.
        const admin_cli::document::FormatPlan plan(report.decoded.text());
        report.decoded.error = plan.error();
        if (auto error = keep_read_error(report, several)) return error;
        layout_findings(report, plan);
        return std::nullopt;
    });
}

}  // namespace admin_cli::registry_tool
