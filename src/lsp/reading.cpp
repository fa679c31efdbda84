// The requests that read a document: hover (a restaurant's name, schedule signature and week) and
// the outline (one symbol per restaurant).
#include <string>

#include "document/entries.hpp"
#include "lsp/session.hpp"
#include "models/grammar.hpp"

namespace admin_cli::lsp {

namespace {

namespace grammar = models::restaurant;
using document::DocumentEntry;
using document::EntryReader;
using json::Layout;

// `text` with Markdown's punctuation escaped by a backslash, so that a name shows as written.
std::string markdown_escaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        if (std::string_view("\\`*_{}[]()<>#+-.!|~").find(c) != std::string_view::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// One day of the week as the hover shows it: `Mon 11:00-14:30, 17:30-23:00`, `Tue closed`,
// `Sun no entry`, or the fault of a day that has no signature.
std::string day_line(std::string_view day, const models::restaurant::DaySchedule* schedule) {
    std::string line = std::string(day.substr(0, 3)) + " ";
    const grammar::SignatureOrFault signature = grammar::day_signature_or_fault(schedule);
    if (!signature.ok()) return line + std::string(signature.fault);
    if (schedule == nullptr) return line + "no entry";
    // The signature's intervals, parted by ", " where it parts them by ",".
    for (const char c : signature.signature) line += c == ',' ? std::string(", ") : std::string(1, c);
    return line;
}

std::string hover_text(const models::restaurant::JsonRestaurant& record) {
    std::string text = "**" + markdown_escaped(record.name) + "**\n\n";
    const grammar::SignatureOrFault signature = grammar::schedule_signature_or_fault(record.schedule);
    text += signature.ok() ? "schedule signature `" + signature.signature + "`"
                           : "no schedule signature: " + std::string(signature.fault);
    text += "\n\n```text\n";
    for (const std::string_view day : grammar::kWeek) text += day_line(day, record.schedule.find(day)) + "\n";
    return text + "```\n";
}

// The offsets of `entry`'s text in `text`.
std::pair<std::size_t, std::size_t> offsets_of(std::string_view text, const DocumentEntry& entry) {
    const auto offset = static_cast<std::size_t>(entry.text.data() - text.data());
    return {offset, offset + entry.text.size()};
}

// A symbol's name: the restaurant's name, or what stands in its place when it is empty or no string.
std::string symbol_name(const document::Node* name) {
    if (name == nullptr) return "(no name)";
    const std::string& shown = name->kind == document::Node::Kind::kString ? name->text : name->written;
    return shown.empty() ? "(empty name)" : shown;
}

}  // namespace

void hover(const Context& context) {
    const OpenDocument* document = context.document();
    if (document == nullptr) return;
    const auto position = position_member(context.message.params, "position");
    if (!position) {
        context.fail(ErrorCode::kInvalidParams, "the parameters give no `position`");
        return;
    }
    const std::size_t offset = document->lines->offset(*position);
    // The entries before a read error are read as well; the hover stands on any of them.
    EntryReader reader(document->text, EntryReader::Read::kRecords);
    DocumentEntry entry;
    while (reader.next(entry)) {
        const auto [from, to] = offsets_of(document->text, entry);
        if (offset < from) break;
        if (offset >= to) continue;
        context.reply([&](json::ObjectWriter& envelope) {
            auto result = envelope.object("result", Layout::kCompact);
            {
                auto contents = result.object("contents", Layout::kCompact);
                contents.member("kind", "markdown").member("value", hover_text(entry.record));
            }
            write_range(result, "range", document->lines->range(from, to));
        });
        return;
    }
    context.reply([](json::ObjectWriter& envelope) { envelope.member("result", nullptr); });
}

void document_symbol(const Context& context) {
    const OpenDocument* document = context.document();
    if (document == nullptr) return;
    EntryReader reader(document->text, EntryReader::Read::kSpans);
    DocumentEntry entry;
    const LineIndex& lines = *document->lines;
    context.reply([&](json::ObjectWriter& envelope) {
        auto symbols = envelope.array("result", Layout::kCompact);
        while (reader.next(entry)) {
            const document::Span& span = entry.tree.span;
            const document::Node* name = document::field_of(&entry.tree, document::Field::kName);
            const document::Span& chosen = name != nullptr ? name->span : span;
            auto symbol = symbols.object(Layout::kCompact);
            symbol.member("name", symbol_name(name)).member("kind", 19);  // SymbolKind Object
            write_range(symbol, "range", lines.range(span.offset, span.end_offset));
            write_range(symbol, "selectionRange", lines.range(chosen.offset, chosen.end_offset));
        }
    });
}

}  // namespace admin_cli::lsp
