// `registry_tool format`: a document in its layout, as text, a unified diff or rewritten in place.
#include "document/format.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "document/unified_diff.hpp"
#include "files/in_place.hpp"
#include "io.hpp"
#include "options.hpp"
#include "subcommands.hpp"

namespace admin_cli::registry_tool {

using admin_cli::document::DocumentEntry;
using admin_cli::document::EntryReader;
using admin_cli::models::restaurant::JsonRestaurant;
using admin_cli::models::restaurant::ReadError;
namespace checks = admin_cli::services::restaurant::tests;

// `text` in the document layout as the line differences take it: made afresh on each call.
admin_cli::document::TextSource layout_of(std::string_view text) {
    return [text](const admin_cli::document::PieceSink& sink) {
        const auto written = admin_cli::document::write_formatted(text, sink);
        return written.ok() && written.value();
    };
}

namespace {

// `format` of one FILE, `file[0]` (a usage error unless `file` holds one): written in the layout on
// standard output, as a unified diff (`--diff`) or rewritten in place (`--in-place`). A read error
// names the file when `named`.
int format_file(Arguments file, const Operands& operands, bool named) {
    const bool in_place = operands.in_place;
    // Rewritten in place, FILE is opened once, as the file whose text is read and then replaced.
    admin_cli::files::InPlaceFile target;
    std::string error;
    Document document;
    if (in_place) {
        file_at_work = file[0];
        if (!target.open(file[0], error, document_bounds(operands.bounds))) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 2;
        }
    } else {
        document = read_text("format", file, operands.bounds);
        if (document.status != 0) return document.status;
    }
    const std::string_view path = file[0];
    const std::string_view text = in_place ? target.text() : document.text();
    // The formatter writes as it reads; the document is read once beforehand, so that one that
    // does not read shows only its error.
    if (const int status = require_readable(text, nullptr, named ? path : std::string_view{}); status != 0)
        return status;
    using admin_cli::document::LayoutComparison;
    using admin_cli::document::write_formatted;
    if (operands.diff) {
        const std::string name(path);
        std::string reason;
        const auto outcome = admin_cli::document::write_unified_diff(
            text, layout_of(text), name, name, [&](std::string_view piece) { return write_output(piece, reason); });
        using admin_cli::document::DiffOutcome;
        if (outcome == DiffOutcome::kRefused) {
            std::fprintf(stderr, "error: cannot write standard output: %s\n", reason.c_str());
            return 2;
        }
        return outcome == DiffOutcome::kEqual ? 0 : 1;
    }
    if (!in_place) {
        int status = 0;
        (void)write_formatted(text, [&](std::string_view piece) {
            status = print(piece);
            return status == 0;
        });
        return status;
    }
    // The file is rewritten only from the first piece that differs from it on, the pieces that
    // agree taken from the file's own text.
    LayoutComparison comparison(text);
    bool differs = false;
    bool write_failed = false;
    (void)write_formatted(text, [&](std::string_view piece) {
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
    if (differs && (write_failed || !target.commit(error))) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 2;
    }
    return 0;
}

}  // namespace

int format(Arguments arguments) {
    const Operands operands = operands_of("format", arguments);
    if (operands.status != 0) return operands.status;
    const bool check_only = operands.check_only;
    const bool in_place = operands.in_place;
    const std::vector<std::string_view>& files = operands.files;
    if (check_only && in_place) return usage_error("`format` takes `--check` or `--in-place`, not both");
    if (operands.diff && (check_only || in_place))
        return usage_error("`format --diff` takes neither `--check` nor `--in-place`");
    if (check_only) return format_check(operands);
    if (operands.format_given) return usage_error("`format --format` needs `--check`");
    if (in_place && std::find(files.begin(), files.end(), std::string_view("-")) != files.end())
        return usage_error("`format --in-place` needs a FILE, not `-`");
    // Rewritten in place or shown as diffs, FILEs are taken one after the other (as a pre-commit
    // hook hands them over), each on its own; the exit status is the worst of them.
    if (!in_place && !operands.diff) return format_file(files, operands, false);
    if (const int status = files_usage(in_place ? "format --in-place" : "format --diff", files); status != 0)
        return status;
    const std::vector<std::string_view> distinct = distinct_files(files);
    int worst = 0;
    for (std::size_t k = 0; k < distinct.size(); ++k)
        worst = std::max(worst, format_file(Arguments(distinct).subspan(k, 1), operands, distinct.size() > 1));
    return worst;
}

}  // namespace admin_cli::registry_tool
