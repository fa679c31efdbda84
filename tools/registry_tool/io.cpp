// registry_tool's inputs and outputs.
#include "io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "document/entries.hpp"
#include "document/judge.hpp"
#include "json/reader.hpp"

namespace admin_cli::registry_tool {

using admin_cli::document::DocumentEntry;
using admin_cli::document::EntryReader;
using admin_cli::models::restaurant::ReadError;

// Exit 2; the message goes through the display function and is followed by the pointer to
// `--help`, each ending in a line feed.
Error usage_error(const std::string& message) {
    return {Exit::kTrouble, admin_cli::json::displayable(message) + "\nsee 'registry_tool --help'\n"};
}

// The line is kept as given and only gets its closing line feed.
Error trouble(std::string line) { return {Exit::kTrouble, std::move(line) + "\n"}; }

Error unreadable(std::string_view text, const ReadError& error, std::string_view file) {
    // With no file, the message is the bare read error; with one, e.g. `a.json`, it becomes
    // `a.json: ` followed by the error at its offset.
    const std::string named = file.empty() ? "" : admin_cli::json::displayable(file) + ": ";
    return {Exit::kFailed, named + admin_cli::json::format_error(text, error.message, error.span.offset)};
}

Outcome& Outcome::operator+=(Outcome other) {
    // The enum's values rise with how bad the end is, so kFailed (1) met with kTrouble (2) keeps
    // kTrouble.
    exit = std::max(exit, other.exit);
    for (Error& error : other.errors) errors.push_back(std::move(error));
    return *this;
}

bool write_output(std::string_view text, std::string& reason) {
    // Flushing on each call makes a refused write show up here, while errno still tells why,
    // rather than only when the process exits.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

Error output_error(const std::string& reason) { return trouble("cannot write standard output: " + reason); }

Outcome print(std::string_view text) {
    std::string reason;
    if (!write_output(text, reason)) return output_error(reason);
    return Exit::kSuccess;
}

namespace {

// A document is a JSON value after whitespace: a first byte that cannot begin one ends the reading
// there (a device such as /dev/zero is read no further), and the reader names that byte.
admin_cli::files::Beginning document_beginning(std::string_view block) {
    using admin_cli::files::Beginning;
    // The characters that can open a JSON value: array, object, string, number, and the first
    // letters of true, false and null.
    constexpr std::string_view kValueStarts = "[{\"-0123456789tfn";
    for (const char c : block) {
        // The byte is cast to unsigned char so that bytes above 127 index the whitespace table in
        // range.
        if (admin_cli::json::detail::kWhitespace[static_cast<unsigned char>(c)]) continue;
        return kValueStarts.find(c) != std::string_view::npos ? Beginning::kPossible : Beginning::kImpossible;
    }
    // An empty or all-whitespace block decides nothing yet.
    return Beginning::kUndecided;
}

}  // namespace

admin_cli::files::ReadBounds document_bounds(admin_cli::files::ReadBounds bounds) {
    // Any beginning check already in `bounds` is replaced; the byte limit is kept.
    bounds.beginning = document_beginning;
    return bounds;
}

Result<Document> read_text(std::string_view path, const admin_cli::files::ReadBounds& bounds) {
    Document document;
    std::string reason;
    if (!document.file.read(path, reason, document_bounds(bounds))) {
        return trouble("cannot read " + admin_cli::json::displayable(path) + ": " + reason);
    }
    return document;
}

std::optional<ReadError> read_error_of(std::string_view text) {
    EntryReader reader(text, EntryReader::Read::kRecords);
    DocumentEntry entry;
    // Entries are only drained; reading stops at the end or at the first error.
    while (reader.next(entry)) {
    }
    if (!reader.failed()) return std::nullopt;
    return reader.error();
}

Result<Decoded> read_document(std::string_view path, const admin_cli::files::ReadBounds& bounds) {
    Result<Document> document = read_text(path, bounds);
    if (!document.ok()) return std::move(document.error());
    Decoded decoded{std::move(document.value()), {}, std::nullopt};
    // The text is taken after the Document has been moved into `decoded`, so it views the text
    // that `decoded` holds.
    admin_cli::document::DecodedText records = admin_cli::document::decode_text(decoded.text());
    decoded.records = std::move(records.records);
    decoded.error = std::move(records.error);
    return decoded;
}

std::optional<Error> load_roster(std::optional<std::string_view> given, const admin_cli::files::ReadBounds& bounds,
                                 LoadedRoster& loaded) {
    // With no roster file, `loaded` is left as it is, with the built-in roster.
    if (!given) return std::nullopt;
    const std::string_view path = *given;
    std::string text;
    std::string reason;
    if (!admin_cli::files::read_text_file(path, text, reason, bounds)) {
        return trouble(shown("cannot read " + std::string(path) + ": " + reason));
    }
    auto rows = admin_cli::services::restaurant::read_roster(text);
    if (!rows) return trouble(admin_cli::services::restaurant::roster_error_line(path, rows.error()));
    loaded.rows = std::move(rows).value();
    // The view is built from the rows after they sit in `loaded`, so that it refers to texts
    // `loaded` owns; `roster` then takes that view.
    loaded.view = admin_cli::services::restaurant::roster_view(loaded.rows);
    loaded.roster = loaded.view;
    return std::nullopt;
}

}  // namespace admin_cli::registry_tool
