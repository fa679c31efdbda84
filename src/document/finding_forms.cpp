// The text and JSON forms of findings, and the one call that renders findings in any form.
#include "document/finding_forms.hpp"

#include <cstddef>
#include <vector>

#include "json/error.hpp"
#include "json/phrase.hpp"

namespace admin_cli::document {

namespace {

using json::Layout;

// The first read-error finding of `file`, or nullptr; text_form skips a file that has one, and
// write_file reports it under "error" instead of in "findings".
const Finding* read_error_of(const FileFindings& file) {
    for (const Finding& finding : file.findings) {
        if (finding.rule == Rule::kReadError) return &finding;
    }
    return nullptr;
}

// "`F` of `N` checks failed, ...": what the text form says after a file's findings.
std::string summary(const FileFindings& file) {
    // Failed checks and warnings are only counted. Any other finding adds its rule unless the
    // previous one added the same rule, so a rule counts once only while its findings stand
    // together. Example: failed-check, alias, alias, phone and empty-name findings over five
    // checks give "`1` of `5` checks failed, `2` conventions broken, `1` warning".
    std::size_t failed_checks = 0;
    std::vector<Rule> broken_rules;
    std::size_t warnings = 0;
    for (const Finding& finding : file.findings) {
        if (finding.rule == Rule::kFailedCheck) {
            ++failed_checks;
        } else if (finding.severity() == Severity::kWarning) {
            ++warnings;
        } else if (broken_rules.empty() || broken_rules.back() != finding.rule) {
            broken_rules.push_back(finding.rule);
        }
    }
    const std::string warned =
        warnings == 0 ? "" : ", " + json::ticked(warnings) + " " + (warnings == 1 ? "warning" : "warnings");
    // With no failed check and no broken rule, only the warnings follow the holding message, e.g.
    // "every check and convention holds, `2` warnings".
    if (failed_checks == 0 && broken_rules.empty()) return "every check and convention holds" + warned;
    return json::ticked(failed_checks) + " of " + json::ticked(file.checks.size()) + " checks failed, " +
           json::ticked(broken_rules.size()) + " " + (broken_rules.size() == 1 ? "convention" : "conventions") +
           " broken" + warned;
}

std::string text_form(std::span<const FileFindings> files, const RenderOptions& options) {
    std::string out;
    for (const FileFindings& file : files) {
        // A file with a read error gives no line here, its summary included.
        if (read_error_of(file) != nullptr) continue;
        const std::string path(file.path);
        for (const Finding& finding : file.findings) {
            const Span& span = finding.span;
            const std::string place = options.checks ? std::to_string(span.line) + ":" + std::to_string(span.column) +
                                                           ": " + std::string(rule_id(finding.rule))
                                      : span.end_line > span.line
                                          ? std::to_string(span.line) + "-" + std::to_string(span.end_line)
                                          : std::to_string(span.line);
            out += json::displayable(path + ":" + place + ": " + finding.message) + "\n";
        }
        // The path stands before the summary only when several files were named.
        if (options.checks) out += json::displayable((options.several ? path + ": " : "") + summary(file)) + "\n";
    }
    return out;
}

template <class Writer>
void write_span(Writer& object, const Span& span) {
    object.member("line", span.line)
        .member("column", span.column)
        .member("end_line", span.end_line)
        .member("end_column", span.end_column);
}

// `"checks"`: each check that ran, a failed one with its failure and the span of its finding.
void write_checks(json::ObjectWriter& object, const FileFindings& file) {
    auto checks = object.array("checks", Layout::kIndented);
    // `finding` walks the findings once, alongside the runs: each failed run takes the span of the
    // next kFailedCheck finding. This needs one such finding per failed run, in the same order, as
    // add_check appends them.
    auto finding = file.findings.begin();
    for (const CheckRun& run : file.checks) {
        auto check = checks.object(Layout::kInline);
        check.member("name", run.name).member("passed", !run.failure);
        if (!run.failure) continue;
        const auto& values = run.failure->values;
        // "left" and "right" are given nullopt when the failure compared no values.
        check.member("message", run.failure->message)
            .member("left", values ? std::optional(values->left) : std::nullopt)
            .member("right", values ? std::optional(values->right) : std::nullopt);
        while (finding->rule != Rule::kFailedCheck) ++finding;
        write_span(check, (finding++)->span);
    }
}

void write_file(json::ObjectWriter& object, const FileFindings& file, const RenderOptions& options) {
    object.member("file", file.path);
    if (options.checks) write_checks(object, file);
    {
        auto list = object.array("findings", Layout::kIndented);
        for (const Finding& finding : file.findings) {
            // The read error is left out of the list; write_read_error gives it under "error".
            if (finding.rule == Rule::kReadError) continue;
            auto item = list.object(Layout::kInline);
            item.member("rule", rule_id(finding.rule))
                .member("severity", severity_name(finding.severity()))
                .member("message", finding.message);
            write_span(item, finding.span);
        }
    }
    write_read_error(object, read_error_of(file));
}

std::string json_form(std::span<const FileFindings> files, const RenderOptions& options) {
    std::string out;
    // Several files give one array of per-file objects, each with its own "error"; one file gives
    // a bare object.
    if (options.several) {
        json::ArrayWriter array(out, Layout::kIndented);
        for (const FileFindings& file : files) {
            auto object = array.object(Layout::kIndented);
            write_file(object, file, options);
        }
    } else {
        // No file means an empty result, without the closing line break.
        if (files.empty()) return out;  // the error on standard error says it all
        json::ObjectWriter object(out, Layout::kIndented);
        write_file(object, files.front(), options);
    }
    return out + "\n";
}

}  // namespace

// Text and JSON follow `options`; SARIF takes only its tool information, and the CI forms take
// none of the options.
std::string render(std::span<const FileFindings> files, Form form, const RenderOptions& options) {
    switch (form) {
        case Form::kText: return text_form(files, options);
        case Form::kJson: return json_form(files, options);
        case Form::kSarif: return sarif_log(files, options.tool);
        case Form::kGithub: return github_commands(files);
        case Form::kGitlab: return gitlab_report(files);
    }
    // Reached only for a value outside the five enumerators, which yields an empty string.
    return {};
}

void write_read_error(json::ObjectWriter& object, const Finding* error, std::optional<std::string_view> file) {
    // A file without a read error still gets the member, as null, so every file object carries
    // "error".
    if (error == nullptr) {
        object.member("error", nullptr);
        return;
    }
    auto shown = object.object("error", Layout::kInline);
    if (file) shown.member("file", *file);
    shown.member("message", error->message);
    write_span(shown, error->span);
}

}  // namespace admin_cli::document
