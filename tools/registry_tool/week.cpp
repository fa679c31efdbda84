// `registry_tool week`: a document's opening hours as one HTML page.
#include "document/week.hpp"

#include "io.hpp"
#include "subcommands.hpp"

namespace admin_cli::registry_tool {

Outcome week(const Operands& operands) {
    if (auto usage = standard_input_usage("week", operands.files, operands.roster)) return usage_error(*usage);
    LoadedRoster roster;
    if (operands.roster) {
        const auto error =
            working_on(*operands.roster, [&] { return load_roster(operands.roster, operands.bounds, roster); });
        if (error) return *error;
    }
    if (auto usage = one_file_usage("week", operands.files)) return usage_error(*usage);
    return working_on(operands.files[0], [&]() -> Outcome {
        Result<Document> document = read_text(operands.files[0], operands.bounds);
        if (!document.ok()) return std::move(document.error());
        const std::string_view text = document.value().text();
        // The page is written as the entries are read; the document is read once beforehand, so
        // that one that does not read shows only its error.
        if (auto error = read_error_of(text)) return unreadable(text, *error);
        Outcome outcome;
        (void)admin_cli::document::write_week_page({operands.files[0], text, roster.roster}, printing(outcome));
        return outcome;
    });
}

}  // namespace admin_cli::registry_tool
