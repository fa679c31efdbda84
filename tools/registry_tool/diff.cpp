// `registry_tool diff`: the record-level differences of two documents, as lines, JSON or a page.
#include "document/diff.hpp"

#include <algorithm>
#include <string>
#include <vector>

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
        write_error(report, error, file);
    }
    out += '\n';
    return out;
}

// The end of a `diff` whose FILE `file` does not read: exit 2 with the read error, which names the
// file; under `--format json` the report on standard output holds that error too.
Outcome does_not_read(const Decoded& decoded, std::string_view file, OutputFormat format) {
    Outcome outcome = unreadable(decoded.text(), *decoded.error, file);
    outcome.exit = Exit::kTrouble;
    if (format == OutputFormat::kJson) outcome += print(diff_json({}, &*decoded.error, file));
    return outcome;
}

// The report of `changes` in the form asked for, written on standard output.
Outcome write_changes(const std::vector<admin_cli::document::Change>& changes, const Decoded& old_document,
                      const Decoded& new_document, const Operands& operands) {
    namespace checks = admin_cli::services::restaurant::tests;
    const std::vector<std::string_view>& files = operands.files;
    if (operands.format == OutputFormat::kHtml) {
        Outcome outcome;
        (void)admin_cli::document::write_week_diff_page(
            {files[0], old_document.text(), checks::kRoster}, old_document.records,
            {files[1], new_document.text(), checks::kRoster}, new_document.records, changes, printing(outcome));
        return outcome;
    }
    if (operands.format == OutputFormat::kJson) return print(diff_json(changes));
    std::string report;
    for (const auto& change : changes) report += shown(admin_cli::document::change_line(change)) + "\n";
    return print(report);
}

}  // namespace

Outcome diff(const Operands& operands) {
    const std::vector<std::string_view>& files = operands.files;
    if (files.size() != 2) return usage_error("`diff` takes exactly two files, OLD and NEW");
    if (auto usage = standard_input_usage("diff", files)) return usage_error(*usage);
    // Only the records are kept: each text is given back once it is read (the week page keeps
    // them, for each document's SHA-256).
    const bool html = operands.format == OutputFormat::kHtml;
    Result<Decoded> old_document = working_on(files[0], [&] { return read_document(files[0], operands.bounds); });
    if (!old_document.ok()) return std::move(old_document.error());
    if (old_document.value().error) return does_not_read(old_document.value(), files[0], operands.format);
    if (!html) old_document.value().document.file.release();
    return working_on(files[1], [&]() -> Outcome {
        Result<Decoded> new_document = read_document(files[1], operands.bounds);
        if (!new_document.ok()) return std::move(new_document.error());
        if (new_document.value().error) return does_not_read(new_document.value(), files[1], operands.format);
        if (!html) new_document.value().document.file.release();
        const auto changes =
            admin_cli::document::diff_records(old_document.value().records, new_document.value().records);
        Outcome outcome = write_changes(changes, old_document.value(), new_document.value(), operands);
        if (outcome.ok() && !changes.empty()) outcome.exit = Exit::kFailed;
        return outcome;
    });
}

}  // namespace admin_cli::registry_tool
