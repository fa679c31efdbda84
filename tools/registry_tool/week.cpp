// `registry_tool week`: a document's opening hours as one HTML page.
#include "document/week.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "io.hpp"
#include "options.hpp"
#include "subcommands.hpp"

namespace admin_cli::registry_tool {

using admin_cli::document::DocumentEntry;
using admin_cli::document::EntryReader;
using admin_cli::models::restaurant::JsonRestaurant;
using admin_cli::models::restaurant::ReadError;
namespace checks = admin_cli::services::restaurant::tests;

int week(Arguments arguments) {
    const Operands operands = operands_of("week", arguments);
    if (operands.status != 0) return operands.status;
    if (const int status = standard_input_usage("week", operands.files, operands.roster); status != 0) return status;
    LoadedRoster roster;
    load_roster(operands.roster, operands.bounds, roster);
    if (roster.status != 0) return roster.status;
    const Document document = read_text("week", operands.files, operands.bounds);
    if (document.status != 0) return document.status;
    // The page is written as the entries are read; the document is read once beforehand, so that
    // one that does not read shows only its error.
    if (const int status = require_readable(document.text()); status != 0) return status;
    int status = 0;
    (void)admin_cli::document::write_week_page({operands.files[0], document.text(), roster.roster}, printing(status));
    return status;
}

}  // namespace admin_cli::registry_tool
