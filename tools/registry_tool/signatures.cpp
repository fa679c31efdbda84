// `registry_tool signatures`: each record's name and schedule signature.
#include <string>

#include "document/entries.hpp"
#include "io.hpp"
#include "models/grammar.hpp"
#include "subcommands.hpp"

namespace admin_cli::registry_tool {

Outcome signatures(const Operands& operands) {
    if (auto usage = one_file_usage("signatures", operands.files)) return usage_error(*usage);
    return working_on(operands.files[0], [&]() -> Outcome {
        Result<Document> document = read_text(operands.files[0], operands.bounds);
        if (!document.ok()) return std::move(document.error());
        const std::string_view text = document.value().text();
        admin_cli::document::EntryReader reader(text, admin_cli::document::EntryReader::Read::kRecords);
        admin_cli::document::DocumentEntry entry;
        // Lines are gathered and printed only once the reader ends, so a document with a read
        // error shows only that error, never a partial list.
        std::string report;
        while (reader.next(entry)) {
            // An inconsistent day gives no signature: its fault, the stop message of the first
            // such day, stands in the signature's place.
            const auto signature = admin_cli::models::restaurant::schedule_signature_or_fault(entry.record.schedule);
            // Tabs in the name are escaped, so the one tab on each line stays the only separator
            // of name and signature.
            report += admin_cli::json::displayable(entry.record.name, admin_cli::json::Tabs::kEscape) + "\t" +
                      std::string(signature.ok() ? std::string_view(signature.signature) : signature.fault) + "\n";
        }
        // The loop ends on the first fault as well as at the end, so failed() tells the two apart.
        if (reader.failed()) return unreadable(text, reader.error());
        return print(report);
    });
}

}  // namespace admin_cli::registry_tool
