// `registry_tool decode`: a document's records as one JSON array.
#include <cstdio>
#include <string>

#include "document/conventions.hpp"
#include "document/entries.hpp"
#include "document/format.hpp"
#include "io.hpp"
#include "json/writer.hpp"
#include "models/restaurant_json.hpp"
#include "subcommands.hpp"

namespace admin_cli::registry_tool {
namespace {

using admin_cli::document::DocumentEntry;
using admin_cli::document::EntryReader;

// Reads the whole document before anything is written, warning of the repeated day keys; returns
// its read error, or nothing.
std::optional<Error> warn_of_repeated_day_keys(std::string_view text) {
    EntryReader reader(text, EntryReader::Read::kRecords);
    DocumentEntry entry;
    admin_cli::document::DayKeyWatch watch(text);
    while (reader.next(entry)) watch.look(entry);
    if (reader.failed()) return unreadable(text, reader.error());
    for (const auto& repeated : std::move(watch).repeated()) {
        std::fprintf(
            stderr, "warning: %s\n",
            shown(admin_cli::document::repeated_day_key_message(repeated.key, repeated.entry, repeated.span.line))
                .c_str());
    }
    return std::nullopt;
}

// The records of `text`, which reads, as one JSON array, written piece by piece.
Outcome write_records(std::string_view text) {
    std::string out;
    EntryReader reader(text, EntryReader::Read::kRecords);
    DocumentEntry entry;
    {
        admin_cli::json::ArrayWriter array(out, admin_cli::json::Layout::kIndented);
        while (reader.next(entry)) {
            admin_cli::models::restaurant::write_restaurant(array, entry.record);
            if (out.size() >= admin_cli::document::kFormatPiece) {
                if (Outcome written = print(out); !written.ok()) return written;
                out.clear();
            }
        }
    }
    out += '\n';
    return print(out);
}

}  // namespace

Outcome decode(const Operands& operands) {
    if (auto usage = one_file_usage("decode", operands.files)) return usage_error(*usage);
    return working_on(operands.files[0], [&]() -> Outcome {
        Result<Document> document = read_text(operands.files[0], operands.bounds);
        if (!document.ok()) return std::move(document.error());
        const std::string_view text = document.value().text();
        if (auto error = warn_of_repeated_day_keys(text)) return std::move(*error);
        return write_records(text);
    });
}

}  // namespace admin_cli::registry_tool
