// `registry_tool decode`: a document's records as one JSON array.
#include <algorithm>
#include <string>
#include <vector>

#include "document/conventions.hpp"
#include "document/entries.hpp"
#include "document/format.hpp"
#include "io.hpp"
#include "json/writer.hpp"
#include "models/restaurant_json.hpp"
#include "options.hpp"
#include "subcommands.hpp"

namespace admin_cli::registry_tool {

using admin_cli::document::DocumentEntry;
using admin_cli::document::EntryReader;
using admin_cli::models::restaurant::JsonRestaurant;
using admin_cli::models::restaurant::ReadError;
namespace checks = admin_cli::services::restaurant::tests;

int decode(Arguments arguments) {
    const Operands operands = operands_of("decode", arguments);
    if (operands.status != 0) return operands.status;
    const Document document = read_text("decode", operands.files, operands.bounds);
    if (document.status != 0) return document.status;
    const std::string_view text = document.text();
    {
        // The whole document is read before anything is written, the repeated day keys gathered.
        EntryReader reader(text, EntryReader::Read::kRecords);
        DocumentEntry entry;
        admin_cli::document::DayKeyWatch watch(text);
        while (reader.next(entry)) watch.look(entry);
        if (reader.failed()) return report_read_error(text, reader.error());
        for (const auto& repeated : std::move(watch).repeated()) {
            std::fprintf(
                stderr, "warning: %s\n",
                shown("day key `" + repeated.key + "` given twice in entry `" + std::to_string(repeated.entry) +
                      "` (again at line `" + std::to_string(repeated.span.line) + "`); the later one counts")
                    .c_str());
        }
    }
    std::string out;
    EntryReader reader(text, EntryReader::Read::kRecords);
    DocumentEntry entry;
    {
        admin_cli::json::ArrayWriter array(out, admin_cli::json::Layout::kIndented);
        while (reader.next(entry)) {
            admin_cli::models::restaurant::write_restaurant(array, entry.record);
            if (out.size() >= admin_cli::document::kFormatPiece) {
                if (const int written = print(out); written != 0) return written;
                out.clear();
            }
        }
    }
    out += '\n';
    return print(out);
}

}  // namespace admin_cli::registry_tool
