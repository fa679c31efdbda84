// registry_tool's inputs and outputs: documents and rosters read within bounds, standard output
// written whole, and the errors of a run kept as values until main writes them once.
#pragma once

#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "files/text_file.hpp"
#include "json/error.hpp"
#include "models/restaurant.hpp"
#include "services/restaurant.hpp"
#include "services/roster.hpp"

namespace admin_cli::registry_tool {

// How a run ends, a worse end greater: the process's exit status.
enum class Exit { kSuccess = 0, kFailed = 1, kTrouble = 2 };

// An error of a run: how it ends the run, and what main writes of it on standard error after
// `error: ` (its line feeds included).
struct Error {
    Exit exit = Exit::kTrouble;
    std::string text;
};

// A usage error: one line that says what is wrong (shown through the display function), then
// where the usage is.
[[nodiscard]] Error usage_error(const std::string& message);
// Trouble (exit 2) said in one line, `line`, which is shown as it is.
[[nodiscard]] Error trouble(std::string line);
// A document that does not read, as `decode` shows it (after `FILE: ` when `file` is given, for
// a subcommand that reads several files): exit 1.
[[nodiscard]] Error unreadable(std::string_view text, const models::restaurant::ReadError& error,
                               std::string_view file = {});

// What became of a run, or of a part of one: the worst end met and every error on the way, in order.
struct Outcome {
    Exit exit = Exit::kSuccess;
    std::vector<Error> errors;

    Outcome() = default;
    Outcome(Exit end) : exit(end) {}
    Outcome(Error error) : exit(error.exit) { errors.push_back(std::move(error)); }

    [[nodiscard]] bool ok() const noexcept { return exit == Exit::kSuccess; }
    // Adds `other`: the worse end stays, its errors follow these.
    Outcome& operator+=(Outcome other);
};

// A value, or the error that stands in its place.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    [[nodiscard]] bool ok() const noexcept { return state_.index() == 0; }
    // Require ok() / !ok() respectively.
    [[nodiscard]] T& value() { return std::get<0>(state_); }
    [[nodiscard]] Error& error() { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

// The end of a run that ran out of memory while it worked on FILE `file`, with what the run had
// met before (the errors of the FILEs judged before it).
struct OutOfMemory {
    std::string_view file;
    std::vector<Error> earlier;
};

// Runs `work()` for FILE `file`: running out of memory there ends the run as OutOfMemory{file}
// (from an inner call for another FILE, as that one).
template <class Work>
decltype(auto) working_on(std::string_view file, Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        throw OutOfMemory{file, {}};
    } catch (const std::length_error&) {
        throw OutOfMemory{file, {}};
    }
}

// Adds `part()`, the outcome of one FILE of several, to `outcome`; when the part runs out of
// memory, the errors of the FILEs before it go with the OutOfMemory, to be written first.
template <class Part>
void add_part(Outcome& outcome, Part&& part) {
    try {
        outcome += part();
    } catch (OutOfMemory& out_of_memory) {
        if (out_of_memory.earlier.empty()) out_of_memory.earlier = std::move(outcome.errors);
        throw;
    }
}

// Writes all of `text` to standard output; false with the reason when the system refuses it.
[[nodiscard]] bool write_output(std::string_view text, std::string& reason);

// The error of standard output refused for `reason`.
[[nodiscard]] Error output_error(const std::string& reason);

// Writes all of `text` to standard output: success, or the error.
[[nodiscard]] Outcome print(std::string_view text);

// A sink of pieces of output that prints each one; the first failure stays in `outcome` and
// refuses the pieces after it.
inline auto printing(Outcome& outcome) {
    return [&outcome](std::string_view piece) {
        outcome = print(piece);
        return outcome.ok();
    };
}

// One line of text output, as a terminal may show it.
inline std::string shown(std::string_view line) { return admin_cli::json::displayable(line); }

// A document's text read from FILE.
struct Document {
    admin_cli::files::FileText file;

    [[nodiscard]] std::string_view text() const noexcept { return file.view(); }
};

// The bounds of reading a document: `--max-bytes`, and the early end of one that cannot begin.
[[nodiscard]] admin_cli::files::ReadBounds document_bounds(admin_cli::files::ReadBounds bounds);

// The text of FILE `path`, read within `bounds`; or the error that it cannot be read.
Result<Document> read_text(std::string_view path, const admin_cli::files::ReadBounds& bounds);

// Reads the whole document once, building nothing, so that a subcommand that writes as it reads
// shows nothing of a document that does not read; returns its read error, or nothing.
[[nodiscard]] std::optional<models::restaurant::ReadError> read_error_of(std::string_view text);

// A document read from FILE and decoded: its records, or, when it does not read, its read error
// (and no records).
struct Decoded {
    Document document;
    std::vector<admin_cli::models::restaurant::JsonRestaurant> records;
    std::optional<admin_cli::models::restaurant::ReadError> error;

    [[nodiscard]] std::string_view text() const noexcept { return document.text(); }
};

// FILE `path` read and decoded; or the error that it cannot be read.
Result<Decoded> read_document(std::string_view path, const admin_cli::files::ReadBounds& bounds);

// The roster that `check` and `week` hold a document against: the built-in one, or the rows of a
// roster file. Not movable: `roster` views the rows it holds.
struct LoadedRoster {
    std::vector<admin_cli::services::restaurant::RosterRow> rows;  // owns the texts of a roster file
    std::vector<admin_cli::services::restaurant::tests::Expected> view;
    admin_cli::services::restaurant::Roster roster = admin_cli::services::restaurant::tests::kRoster;

    LoadedRoster() = default;
    LoadedRoster(const LoadedRoster&) = delete;
    LoadedRoster& operator=(const LoadedRoster&) = delete;
};

// Reads the roster file `given`, when one is given, as the build reads one, into `loaded` (else
// the built-in roster stays); returns the error (`cannot read`, or the build's line for a roster
// that breaks its form), or nothing.
[[nodiscard]] std::optional<Error> load_roster(std::optional<std::string_view> given,
                                               const admin_cli::files::ReadBounds& bounds, LoadedRoster& loaded);

}  // namespace admin_cli::registry_tool
