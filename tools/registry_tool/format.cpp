// `registry_tool format`: a document in its layout, as text, a unified diff or rewritten in place.
#include "document/format.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/unified_diff.hpp"
#include "files/in_place.hpp"
#include "io.hpp"
#include "options.hpp"
#include "subcommands.hpp"

namespace admin_cli::registry_tool {

using admin_cli::document::FormatPlan;

admin_cli::document::TextSource output_of(const FormatPlan& plan) {
    return [&plan](const admin_cli::document::PieceSink& sink) { return plan.write(sink); };
}

namespace {

// The unified diff from `text`, FILE `path`'s, to its layout, on standard output: exit 1 when it
// is not empty.
Outcome write_layout_diff(std::string_view text, const FormatPlan& plan, std::string_view path) {
    if (plan.formatted()) return Exit::kSuccess;
    const std::string name(path);
    std::string reason;
    const auto outcome = admin_cli::document::write_unified_diff(
        text, output_of(plan), name, name, [&](std::string_view piece) { return write_output(piece, reason); });
    using admin_cli::document::DiffOutcome;
    if (outcome == DiffOutcome::kRefused) return output_error(reason);
    return outcome == DiffOutcome::kEqual ? Exit::kSuccess : Exit::kFailed;
}

// `target`'s text rewritten in the layout: the file is rewritten only from the first piece that
// differs from it on, the pieces that agree taken from the file's own text, and left alone when
// none differs.
Outcome rewrite_in_place(admin_cli::files::InPlaceFile& target, const FormatPlan& plan) {
    if (plan.formatted()) return Exit::kSuccess;
    const std::string_view text = target.text();
    admin_cli::document::LayoutComparison comparison(text);
    std::string error;
    bool differs = false;
    bool write_failed = false;
    (void)plan.write([&](std::string_view piece) {
        if (!differs) {
            const std::size_t agreed = comparison.agreed();
            if (comparison.take(piece)) return true;
            differs = true;
            if (!target.write(text.substr(0, agreed), error)) return !(write_failed = true);
        }
        return target.write(piece, error) || !(write_failed = true);
    });
    if (!differs && !write_failed && comparison.finish() != 0) {
        differs = true;
        write_failed = !target.write(text.substr(0, comparison.agreed()), error);
    }
    if (differs && (write_failed || !target.commit(error))) return trouble(error);
    return Exit::kSuccess;
}

// `format` of FILE `path`: written in the layout on standard output, as a unified diff (`--diff`)
// or rewritten in place (`--in-place`). A read error names the file when `named`.
Outcome format_file(std::string_view path, const Operands& operands, bool named) {
    // Rewritten in place, FILE is opened once, as the file whose text is read and then replaced.
    admin_cli::files::InPlaceFile target;
    Result<Document> document = Document();
    if (operands.in_place) {
        std::string error;
        if (!target.open(path, error, document_bounds(operands.bounds))) return trouble(error);
    } else {
        document = read_text(path, operands.bounds);
        if (!document.ok()) return std::move(document.error());
    }
    const std::string_view text = operands.in_place ? target.text() : document.value().text();
    // The document is read whole before anything is written, so that one that does not read shows
    // only its error.
    const FormatPlan plan(text);
    if (plan.error()) return unreadable(text, *plan.error(), named ? path : std::string_view{});
    if (operands.diff) return write_layout_diff(text, plan, path);
    if (operands.in_place) return rewrite_in_place(target, plan);
    Outcome outcome;
    (void)plan.write(printing(outcome));
    return outcome;
}

// The usage error of a `format` command line whose options do not go together, or nothing.
std::optional<std::string> combination_usage(const Operands& operands) {
    if (operands.check_only && operands.in_place) return "`format` takes `--check` or `--in-place`, not both";
    if (operands.diff && (operands.check_only || operands.in_place))
        return "`format --diff` takes neither `--check` nor `--in-place`";
    if (operands.check_only) return std::nullopt;
    if (operands.format_given) return "`format --format` needs `--check`";
    const std::vector<std::string_view>& files = operands.files;
    if (operands.in_place && std::find(files.begin(), files.end(), std::string_view("-")) != files.end())
        return "`format --in-place` needs a FILE, not `-`";
    return std::nullopt;
}

}  // namespace

Outcome format(const Operands& operands) {
    if (auto usage = combination_usage(operands)) return usage_error(*usage);
    if (operands.check_only) return format_check(operands);
    // Rewritten in place or shown as diffs, FILEs are taken one after the other (as a pre-commit
    // hook hands them over), each on its own; the exit status is the worst of them.
    if (!operands.in_place && !operands.diff) {
        if (auto usage = one_file_usage("format", operands.files)) return usage_error(*usage);
        return working_on(operands.files[0], [&] { return format_file(operands.files[0], operands, false); });
    }
    if (auto usage = files_usage(operands.in_place ? "format --in-place" : "format --diff", operands.files))
        return usage_error(*usage);
    const std::vector<std::string_view> distinct = distinct_files(operands.files);
    Outcome worst;
    for (const std::string_view file : distinct)
        add_part(worst,
                 [&] { return working_on(file, [&] { return format_file(file, operands, distinct.size() > 1); }); });
    return worst;
}

}  // namespace admin_cli::registry_tool
