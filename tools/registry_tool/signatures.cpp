// `registry_tool signatures`: each record's name and schedule signature.
#include <algorithm>
#include <string>
#include <vector>

#include "document/entries.hpp"
#include "io.hpp"
#include "models/grammar.hpp"
#include "options.hpp"
#include "subcommands.hpp"

namespace admin_cli::registry_tool {

using admin_cli::document::DocumentEntry;
using admin_cli::document::EntryReader;
using admin_cli::models::restaurant::JsonRestaurant;
using admin_cli::models::restaurant::ReadError;
namespace checks = admin_cli::services::restaurant::tests;

int signatures(Arguments arguments) {
    const Operands operands = operands_of("signatures", arguments);
    if (operands.status != 0) return operands.status;
    const Document document = read_text("signatures", operands.files, operands.bounds);
    if (document.status != 0) return document.status;
    EntryReader reader(document.text(), EntryReader::Read::kRecords);
    DocumentEntry entry;
    std::string report;
    while (reader.next(entry)) {
        const auto signature = admin_cli::models::restaurant::schedule_signature_or_fault(entry.record.schedule);
        report += admin_cli::json::displayable(entry.record.name, admin_cli::json::Tabs::kEscape) + "\t" +
                  std::string(signature.ok() ? std::string_view(signature.signature) : signature.fault) + "\n";
    }
    if (reader.failed()) return report_read_error(document.text(), reader.error());
    return print(report);
}

}  // namespace admin_cli::registry_tool
