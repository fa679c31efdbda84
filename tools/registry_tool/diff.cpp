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

using admin_cli::document::DocumentEntry;
using admin_cli::document::EntryReader;
using admin_cli::models::restaurant::JsonRestaurant;
using admin_cli::models::restaurant::ReadError;
namespace checks = admin_cli::services::restaurant::tests;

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

// The end of a `diff` whose file `file` did not read, already reported: under `--format json` its
// error also goes to standard output, naming the file.
int diff_failure(const Decoded& decoded, std::string_view file, OutputFormat format) {
    if (format != OutputFormat::kJson || !decoded.error) return 2;
    const int written = print(diff_json({}, &*decoded.error, file));
    return written != 0 ? written : 2;
}

}  // namespace

int diff(Arguments arguments) {
    const Operands operands = operands_of("diff", arguments);
    if (operands.status != 0) return operands.status;
    const std::vector<std::string_view>& files = operands.files;
    if (files.size() != 2) return usage_error("`diff` takes exactly two files, OLD and NEW");
    if (const int status = standard_input_usage("diff", files); status != 0) return status;
    // Only the records are kept: each text is given back once it is read (the week page keeps
    // them, for each document's SHA-256).
    const bool html = operands.format == OutputFormat::kHtml;
    Decoded old_document = read_document("diff", Arguments(files).subspan(0, 1), operands.bounds, true);
    if (old_document.status != 0) return diff_failure(old_document, files[0], operands.format);
    if (!html) old_document.document.file.release();
    Decoded new_document = read_document("diff", Arguments(files).subspan(1, 1), operands.bounds, true);
    if (new_document.status != 0) return diff_failure(new_document, files[1], operands.format);
    if (!html) new_document.document.file.release();
    const auto changes = admin_cli::document::diff_records(old_document.records, new_document.records);
    std::string report;
    if (operands.format == OutputFormat::kJson) {
        report = diff_json(changes);
    } else if (html) {
        int status = 0;
        (void)admin_cli::document::write_week_diff_page(
            {files[0], old_document.text(), checks::kRoster}, old_document.records,
            {files[1], new_document.text(), checks::kRoster}, new_document.records, changes, printing(status));
        return status != 0 ? status : changes.empty() ? 0 : 1;
    } else {
        for (const auto& change : changes) report += shown(admin_cli::document::change_line(change)) + "\n";
    }
    const int written = print(report);
    return written != 0 ? written : changes.empty() ? 0 : 1;
}

}  // namespace admin_cli::registry_tool
