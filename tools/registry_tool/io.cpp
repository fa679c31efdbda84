// registry_tool's inputs and outputs.
#include "io.hpp"

#include <cerrno>
#include <cstring>

#include "document/entries.hpp"
#include "json/reader.hpp"

namespace admin_cli::registry_tool {

using admin_cli::document::DocumentEntry;
using admin_cli::document::EntryReader;
using admin_cli::models::restaurant::JsonRestaurant;
using admin_cli::models::restaurant::ReadError;
namespace checks = admin_cli::services::restaurant::tests;

// Writes all of `text` to standard output; false with the reason when the system refuses it.
bool write_output(std::string_view text, std::string& reason) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

// The file being read or worked on, for the message of a run that runs out of memory.
std::string_view file_at_work;

namespace {

// A document is a JSON value after whitespace: a first byte that cannot begin one ends the reading
// there (a device such as /dev/zero is read no further), and the reader names that byte.
admin_cli::files::Beginning document_beginning(std::string_view block) {
    using admin_cli::files::Beginning;
    constexpr std::string_view kValueStarts = "[{\"-0123456789tfn";
    for (const char c : block) {
        if (admin_cli::json::detail::kWhitespace[static_cast<unsigned char>(c)]) continue;
        return kValueStarts.find(c) != std::string_view::npos ? Beginning::kPossible : Beginning::kImpossible;
    }
    return Beginning::kUndecided;
}

}  // namespace

// The bounds of reading a document: `--max-bytes`, and the early end of one that cannot begin.
admin_cli::files::ReadBounds document_bounds(admin_cli::files::ReadBounds bounds) {
    bounds.beginning = document_beginning;
    return bounds;
}

// The text of FILE, read within `bounds`.
Document read_text(std::string_view subcommand, Arguments arguments, const admin_cli::files::ReadBounds& bounds) {
    Document document;
    if (arguments.size() != 1) {
        document.status = usage_error("`" + std::string(subcommand) + "` takes exactly one FILE");
        return document;
    }
    const std::string_view path = arguments[0];
    file_at_work = path;
    std::string reason;
    if (!document.file.read(path, reason, document_bounds(bounds))) {
        std::fprintf(stderr, "error: cannot read %s: %s\n", admin_cli::json::displayable(path).c_str(), reason.c_str());
        document.status = 2;
    }
    return document;
}

// Reports a document that does not read, as `decode` shows it (after `FILE: ` when `file` is
// given, for a subcommand that reads two files); returns its exit status, 1.
int report_read_error(std::string_view text, const ReadError& error, std::string_view file) {
    const std::string shown = admin_cli::json::format_error(text, error.message, error.span.offset);
    const std::string named = file.empty() ? "" : admin_cli::json::displayable(file) + ": ";
    std::fprintf(stderr, "error: %s%s", named.c_str(), shown.c_str());
    return 1;
}

// Reads the whole document once, building nothing, so that a subcommand that writes as it reads
// shows nothing of a document that does not read; returns 0 or the exit status, already reported
// (after `FILE: ` when `file` is given), the error kept in `error` when given.
int require_readable(std::string_view text, std::optional<ReadError>* error, std::string_view file) {
    EntryReader reader(text, EntryReader::Read::kRecords);
    DocumentEntry entry;
    while (reader.next(entry)) {
    }
    if (!reader.failed()) return 0;
    if (error != nullptr) *error = reader.error();
    return report_read_error(text, reader.error(), file);
}

// A read error names the file when `named` (a subcommand that reads several files).
Decoded read_document(std::string_view subcommand, Arguments arguments, const admin_cli::files::ReadBounds& bounds,
                      bool named) {
    Decoded decoded;
    decoded.document = read_text(subcommand, arguments, bounds);
    decoded.status = decoded.document.status;
    if (decoded.status != 0) return decoded;
    EntryReader reader(decoded.text(), EntryReader::Read::kRecords);
    DocumentEntry entry;
    while (reader.next(entry)) decoded.records.push_back(std::move(entry.record));
    if (reader.failed()) {
        // `diff` reads two files: its error says which one does not decode.
        decoded.status = report_read_error(decoded.text(), reader.error(), named ? arguments[0] : std::string_view{});
        decoded.error = reader.error();
        decoded.records.clear();
    }
    return decoded;
}

int print(std::string_view text) {
    std::string reason;
    if (!write_output(text, reason)) {
        std::fprintf(stderr, "error: cannot write standard output: %s\n", reason.c_str());
        return 2;
    }
    return 0;
}

// Reads the roster file at `path`, when one is given, as the build reads one (else the built-in
// roster stays); on failure reports it (`error: ` and the build's line for a roster that breaks its
// form) and sets the exit status 2.
void load_roster(std::optional<std::string_view> given, const admin_cli::files::ReadBounds& bounds,
                 LoadedRoster& loaded) {
    if (!given) return;
    const std::string_view path = *given;
    std::string text;
    std::string reason;
    file_at_work = path;
    if (!admin_cli::files::read_text_file(path, text, reason, bounds)) {
        std::fprintf(stderr, "error: %s\n", shown("cannot read " + std::string(path) + ": " + reason).c_str());
        loaded.status = 2;
        return;
    }
    auto rows = checks::read_roster(text);
    if (!rows) {
        std::fprintf(stderr, "error: %s\n", checks::roster_error_line(path, rows.error()).c_str());
        loaded.status = 2;
        return;
    }
    loaded.rows = std::move(rows).value();
    loaded.view = checks::roster_view(loaded.rows);
    loaded.roster = loaded.view;
}

}  // namespace admin_cli::registry_tool
