// `registry_tool diff`: the record-level differences of two documents, as lines, JSON or a page.
#include "document/diff.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "document/finding_forms.hpp"
#include "document/findings.hpp"
#include "document/week.hpp"
#include "io.hpp"
#include "json/writer.hpp"
#include "options.hpp"
#include "subcommands.hpp"

namespace admin_cli::registry_tool {

using admin_cli::models::restaurant::ReadError;

namespace {

void write_value(admin_cli::json::ObjectWriter& change, std::string_view key,
                 const admin_cli::document::FieldValue& value) {
    using Form = admin_cli::document::FieldValue::Form;
    auto side = change.object(key, admin_cli::json::Layout::kInline);
    side.member("form", admin_cli::document::name_of(value.form));
    if (value.form != Form::kAbsent) side.member("value", value.text);
}

// The changes, or, when `error` is given, the read error of `file` (the changes then empty).
std::string diff_json(const std::vector<admin_cli::document::Change>& changes, const ReadError* error = nullptr,
                      std::string_view file = {}) {
    using admin_cli::document::Change;
    using admin_cli::json::Layout;
    std::string out;
    {
        admin_cli::json::ObjectWriter report(out, Layout::kIndented);
        {
            auto list = report.array("changes", Layout::kIndented);
            for (const Change& change : changes) {
                auto item = list.object(Layout::kInline);
                item.member("kind", admin_cli::document::name_of(change.kind)).member("name", change.name);
                item.member("occurrence", change.occurrence);
                if (change.kind == Change::Kind::kChanged) {
                    item.member("field", change.field);
                    write_value(item, "old", change.old_value);
                    write_value(item, "new", change.new_value);
                }
            }
        }
        const std::optional<admin_cli::document::Finding> read_error =
            error != nullptr ? std::optional(admin_cli::document::read_error_finding(*error)) : std::nullopt;
        admin_cli::document::write_read_error(report, read_error ? &*read_error : nullptr, file);
    }
    out += '\n';
    return out;
}

// The end of a `diff` whose FILE `file`, of text `text`, does not read: exit 2 with the read error,
// which names the file; under `--format json` the report on standard output holds that error too.
Outcome does_not_read(std::string_view text, const ReadError& error, std::string_view file, OutputFormat format) {
    Outcome outcome = unreadable(text, error, file);
    outcome.exit = Exit::kTrouble;
    if (format == OutputFormat::kJson) outcome += print(diff_json({}, &error, file));
    return outcome;
}

// The report of `changes` as lines or JSON, written on standard output.
Outcome write_changes(const std::vector<admin_cli::document::Change>& changes, const Operands& operands) {
    if (operands.format == OutputFormat::kJson) return print(diff_json(changes));
    std::string report;
    for (const auto& change : changes) report += shown(admin_cli::document::change_line(change)) + "\n";
    return print(report);
}

// The changes of the two FILEs as the week page shows them, which holds both documents' records
// and texts (for each document's SHA-256).
Outcome week_diff(const Operands& operands) {
    namespace checks = admin_cli::services::restaurant::tests;
    const std::vector<std::string_view>& files = operands.files;
    Result<Decoded> old_document = working_on(files[0], [&] { return read_document(files[0], operands.bounds); });
    if (!old_document.ok()) return std::move(old_document.error());
    const Decoded& old_decoded = old_document.value();
    if (old_decoded.error) return does_not_read(old_decoded.text(), *old_decoded.error, files[0], operands.format);
    return working_on(files[1], [&]() -> Outcome {
        Result<Decoded> new_document = read_document(files[1], operands.bounds);
        if (!new_document.ok()) return std::move(new_document.error());
        const Decoded& new_decoded = new_document.value();
        if (new_decoded.error) return does_not_read(new_decoded.text(), *new_decoded.error, files[1], operands.format);
        const auto changes = admin_cli::document::diff_records(old_decoded.records, new_decoded.records);
        Outcome outcome;
        (void)admin_cli::document::write_week_diff_page(
            {files[0], old_decoded.text(), checks::kRoster}, old_decoded.records,
            {files[1], new_decoded.text(), checks::kRoster}, new_decoded.records, changes, printing(outcome));
        if (outcome.ok() && !changes.empty()) outcome.exit = Exit::kFailed;
        return outcome;
    });
}

}  // namespace

Outcome diff(const Operands& operands) {
    const std::vector<std::string_view>& files = operands.files;
    if (files.size() != 2) return usage_error("`diff` takes exactly two files, OLD and NEW");
    if (auto usage = standard_input_usage("diff", files)) return usage_error(*usage);
    if (operands.format == OutputFormat::kHtml) return week_diff(operands);
    // OLD is held as its text and the names of its entries; NEW's records are read one at a time
    // and held against the entries of OLD that they match.
    Result<Document> old_document = working_on(files[0], [&] { return read_text(files[0], operands.bounds); });
    if (!old_document.ok()) return std::move(old_document.error());
    const std::string_view old_text = old_document.value().text();
    admin_cli::document::EntriesByName old_entries;
    const auto old_error = working_on(files[0], [&] { return old_entries.read(old_text); });
    if (old_error) return does_not_read(old_text, *old_error, files[0], operands.format);
    return working_on(files[1], [&]() -> Outcome {
        Result<Document> new_document = read_text(files[1], operands.bounds);
        if (!new_document.ok()) return std::move(new_document.error());
        const std::string_view new_text = new_document.value().text();
        auto changes = admin_cli::document::diff_entries(old_entries, new_text);
        if (!changes) return does_not_read(new_text, changes.error(), files[1], operands.format);
        Outcome outcome = write_changes(changes.value(), operands);
        if (outcome.ok() && !changes.value().empty()) outcome.exit = Exit::kFailed;
        return outcome;
    });
}

}  // namespace admin_cli::registry_tool
