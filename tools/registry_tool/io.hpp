// registry_tool's inputs and outputs: documents and rosters read within bounds, read errors shown
// as `decode` shows them, and standard output written whole or reported.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/text_file.hpp"
#include "json/error.hpp"
#include "models/restaurant.hpp"
#include "options.hpp"
#include "services/restaurant.hpp"
#include "services/roster.hpp"

namespace admin_cli::registry_tool {

// Writes all of `text` to standard output; false with the reason when the system refuses it.
bool write_output(std::string_view text, std::string& reason);

// A document's text read from FILE, or the exit status of the failure, already reported.
struct Document {
    admin_cli::files::FileText file;
    int status = 0;

    [[nodiscard]] std::string_view text() const noexcept { return file.view(); }
};

// The file being read or worked on, for the message of a run that runs out of memory.
extern std::string_view file_at_work;

// The bounds of reading a document: `--max-bytes`, and the early end of one that cannot begin.
admin_cli::files::ReadBounds document_bounds(admin_cli::files::ReadBounds bounds);

// The text of FILE, read within `bounds`.
Document read_text(std::string_view subcommand, Arguments arguments, const admin_cli::files::ReadBounds& bounds);

// Reports a document that does not read, as `decode` shows it (after `FILE: ` when `file` is
// given, for a subcommand that reads two files); returns its exit status, 1.
int report_read_error(std::string_view text, const admin_cli::models::restaurant::ReadError& error,
                      std::string_view file = {});

// Reads the whole document once, building nothing, so that a subcommand that writes as it reads
// shows nothing of a document that does not read; returns 0 or the exit status, already reported
// (after `FILE: ` when `file` is given), the error kept in `error` when given.
int require_readable(std::string_view text, std::optional<admin_cli::models::restaurant::ReadError>* error = nullptr,
                     std::string_view file = {});

// A document read from FILE and decoded, or the exit status of the failure, already reported.
struct Decoded {
    Document document;
    std::vector<admin_cli::models::restaurant::JsonRestaurant> records;
    std::optional<admin_cli::models::restaurant::ReadError> error;  // when the document does not read
    int status = 0;

    [[nodiscard]] std::string_view text() const noexcept { return document.text(); }
};

// A read error names the file when `named` (a subcommand that reads several files).
Decoded read_document(std::string_view subcommand, Arguments arguments, const admin_cli::files::ReadBounds& bounds,
                      bool named = false);

int print(std::string_view text);

// A sink of pieces of output that prints each one; the first failure's exit status stays in
// `status` and refuses the pieces after it.
inline auto printing(int& status) {
    return [&status](std::string_view piece) {
        status = print(piece);
        return status == 0;
    };
}

// One line of text output, as a terminal may show it.
inline std::string shown(std::string_view line) { return admin_cli::json::displayable(line); }

// The roster that `check` holds a document against: the built-in one, or the rows of a roster file.
struct LoadedRoster {
    std::vector<admin_cli::services::restaurant::RosterRow> rows;  // owns the texts of a roster file
    std::vector<admin_cli::services::restaurant::tests::Expected> view;
    admin_cli::services::restaurant::Roster roster = admin_cli::services::restaurant::tests::kRoster;
    int status = 0;
};

// Reads the roster file at `path`, when one is given, as the build reads one (else the built-in
// roster stays); on failure reports it (`error: ` and the build's line for a roster that breaks its
// form) and sets the exit status 2.
void load_roster(std::optional<std::string_view> given, const admin_cli::files::ReadBounds& bounds,
                 LoadedRoster& loaded);

}  // namespace admin_cli::registry_tool
