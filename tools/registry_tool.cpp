// registry_tool: the operators' companion to the check suite, for preparing a registry document.
// Its subcommands stand in one table that both the usage text and the dispatch walk, and their
// options in another that both the usage text and the one command-line reader walk. Text taken
// from a document is shown through json::displayable, so it cannot send terminal controls.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "document/annotations.hpp"
#include "document/conventions.hpp"
#include "document/diff.hpp"
#include "document/entries.hpp"
#include "document/failed_checks.hpp"
#include "document/format.hpp"
#include "document/unified_diff.hpp"
#include "document/week.hpp"
#include "json/error.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "models/restaurant.hpp"
#include "models/restaurant_json.hpp"
#include "runner/options.hpp"
#include "runner/standard_descriptors.hpp"
#include "runner/stop.hpp"
#include "files/in_place.hpp"
#include "services/restaurant.hpp"
#include "services/roster.hpp"
#include "files/text_file.hpp"

namespace {

using admin_cli::document::DocumentEntry;
using admin_cli::document::EntryReader;
using admin_cli::models::restaurant::JsonRestaurant;
using admin_cli::models::restaurant::ReadError;
namespace checks = admin_cli::services::restaurant::tests;

using Arguments = std::span<const std::string_view>;

struct Subcommand {
    std::string_view name;
    std::string_view usage;  // the operands and what the subcommand does, for the usage text after the options
    int (*run)(Arguments arguments);
};

int decode(Arguments arguments);
int format(Arguments arguments);
int check(Arguments arguments);
int signatures(Arguments arguments);
int diff(Arguments arguments);
int week(Arguments arguments);

constexpr Subcommand kSubcommands[] = {
    {"decode",
     "FILE\n"
     "      Reads FILE (`-`: standard input) as a registry document and prints its records\n"
     "      as one pretty-printed JSON array (two-space indentation, days sorted by key,\n"
     "      absent optionals as null); exit status 0. On a read error prints\n"
     "      `error: <message> at line <L> column <C>`, the offending line and a caret\n"
     "      line on standard error; exit status 1. A FILE that cannot be read: exit 2.",
     decode},
    {"format",
     "FILE\n"
     "      Writes FILE (`-`: standard input, not with --in-place) in the document layout on\n"
     "      standard output: keys in the document's orders, unknown keys after the known ones,\n"
     "      an entry in array form as an object, every string and number as written. `--check`\n"
     "      takes one or more FILEs, writes nothing of them and exits 1 when one is not in the\n"
     "      layout, printing `FILE:LINE: not in the document layout` for each range of lines that\n"
     "      differs (`FILE:FIRST-LAST: ...` for several lines; `--format`: as `check` gives its\n"
     "      findings). `--diff` writes a unified diff from FILE to its layout (for `patch -p0`)\n"
     "      and exits 1 when it is not empty. `--in-place` rewrites FILE, through symbolic\n"
     "      links, by a temporary file beside it and a rename, owner, group, mode, ACL and\n"
     "      extended attributes kept; it refuses (exit 2) a FILE that is not a regular file, has\n"
     "      more than one hard link, whose owner or attributes cannot be kept, or that changes\n"
     "      while it is formatted, and leaves no temporary file, not even on a signal that ends\n"
     "      it (SIGKILL aside) or past the file size limit. `--diff` and `--in-place` take one\n"
     "      or more FILEs too, each on its own. A FILE that does not decode: the error as\n"
     "      `decode` prints it, exit 1; one that cannot be read or written: exit 2; with several\n"
     "      FILEs, the worst of them.",
     format},
    {"check",
     "FILE...\n"
     "      Decodes FILE like `decode` and runs the suite's three checks on its records\n"
     "      against the built-in roster (or the roster file ROSTER, read as the build reads\n"
     "      one; exit 2 when it cannot be read or breaks its form), then holds the document\n"
     "      to its layout and content conventions and the plausibility warnings. Prints one line\n"
     "      per finding, `FILE:LINE:COLUMN: RULE: message`, where its value, key, line or entry\n"
     "      begins (a failed check, with its message and values as the suite reports them, at\n"
     "      the entry or field it is about; a finding about no place at line 1, column 1), then a\n"
     "      summary, after `FILE: ` when several FILEs are given;\n"
     "      exit status 0 when no check fails and every convention holds (with `--strict`,\n"
     "      also no warning), 1 otherwise (a read error included), 2 when a FILE cannot be read:\n"
     "      the worst of the FILEs. `--format json`: one JSON object per FILE with \"file\",\n"
     "      \"checks\", \"findings\" and \"error\" instead (an array of them for several FILEs);\n"
     "      `sarif`, `github`, `gitlab`: a SARIF 2.1.0 log, GitHub workflow commands, a GitLab\n"
     "      Code Quality report.",
     check},
    {"signatures",
     "FILE\n"
     "      Decodes FILE like `decode` and prints one line per record: its name, a tab, and\n"
     "      its schedule signature, or the stop message of its first inconsistent day.\n"
     "      Exit status as for `decode`.",
     signatures},
    {"diff",
     "OLD NEW\n"
     "      Decodes both files like `decode` (one of them may be `-`) and compares their records,\n"
     "      matching restaurants by name (the n-th of a name in OLD with the n-th in NEW). Prints\n"
     "      one line per difference in NEW's order, the removed ones last: `added NAME`,\n"
     "      `removed NAME`, `NAME: FIELD OLD -> NEW` for a changed address, email, phone,\n"
     "      googlePlaceId (texts quoted, `absent`) or day (its signatures). Exit status 0 when\n"
     "      the records are equal, 1 when they differ, 2 when a file cannot be read or decoded.\n"
     "      `--format json`: one JSON object with the list of \"changes\" instead; `--format html`:\n"
     "      a page of the restaurants that differ: each changed field old and new, the changed\n"
     "      days' tracks old above new, the added and removed restaurants' weeks (see `week`).",
     diff},
    {"week",
     "FILE\n"
     "      Decodes FILE like `decode` and writes one self-contained HTML page of its opening\n"
     "      hours: a row per restaurant in document order, by block, roster restaurants marked,\n"
     "      seven 24-hour day tracks with a bar per interval and its times listed under the\n"
     "      track. The page is written as the entries are read. Exit status as for `decode`.",
     week},
};

enum class OutputFormat { kText, kJson, kHtml, kSarif, kGithub, kGitlab };

// A subcommand's command line: its options and its operands, or the exit status of a usage
// error, already reported.
struct Operands {
    std::vector<std::string_view> files;        // every argument that is not an option (`-` included), in order
    OutputFormat format = OutputFormat::kText;  // `--format` of check, format and diff
    bool format_given = false;
    bool check_only = false;                 // `--check` of format
    bool in_place = false;                   // `--in-place` of format
    bool diff = false;                       // `--diff` of format
    std::optional<std::string_view> roster;  // `--roster` of check and week
    admin_cli::files::ReadBounds bounds;  // `--max-bytes` of every subcommand that reads a file
    bool strict = false;                     // `--strict` of check: warnings fail too
    int status = 0;
};

// Sets an option's field from its value (empty for a flag); the choices of a value are checked before.
using ApplyOption = void (*)(Operands& operands, std::string_view value);

// The options of every subcommand, in the order that the usage text shows them. An option with a
// value takes it attached (`--format=json`) or as the next argument, and may be given once; its
// `value` is what the usage text shows, and when it holds `|` it lists the only values accepted.
// A flag may be repeated.
struct OptionRow {
    std::string_view subcommand;  // empty: every subcommand
    std::string_view name;        // without the leading `--`
    std::string_view value;       // empty for a flag
    bool alternative;             // shown as an alternative to the option before it, in its brackets
    ApplyOption apply;
};

void set_format(Operands& operands, std::string_view value) {
    operands.format = value == "html"     ? OutputFormat::kHtml
                      : value == "json"   ? OutputFormat::kJson
                      : value == "sarif"  ? OutputFormat::kSarif
                      : value == "github" ? OutputFormat::kGithub
                      : value == "gitlab" ? OutputFormat::kGitlab
                                          : OutputFormat::kText;
}

void set_roster(Operands& operands, std::string_view value) { operands.roster = value; }

int usage_error(const std::string& message);

void set_max_bytes(Operands& operands, std::string_view value) {
    std::size_t bytes = 0;
    std::optional<std::string> error = admin_cli::runner::parse_count(value, "max-bytes", bytes);
    if (!error && bytes == 0) error = "argument for `--max-bytes` must not be 0";
    if (error) {
        operands.status = usage_error(*error);
        return;
    }
    operands.bounds.max_bytes = bytes;
}

constexpr OptionRow kOptions[] = {
    {"format", "check", "", false, [](Operands& operands, std::string_view) { operands.check_only = true; }},
    {"format", "in-place", "", true, [](Operands& operands, std::string_view) { operands.in_place = true; }},
    {"format", "diff", "", true, [](Operands& operands, std::string_view) { operands.diff = true; }},
    {"format", "format", "text|json|sarif|github|gitlab", false, set_format},
    {"check", "roster", "ROSTER", false, set_roster},
    {"check", "format", "text|json|sarif|github|gitlab", false, set_format},
    {"check", "strict", "", false, [](Operands& operands, std::string_view) { operands.strict = true; }},
    {"diff", "format", "text|json|html", false, set_format},
    {"week", "roster", "ROSTER", false, set_roster},
    {"", "max-bytes", "N", false, set_max_bytes},
};

// The options of `subcommand` as the usage text shows them, each group in brackets and followed by
// a space: "[--check | --in-place] ".
std::string options_usage(std::string_view subcommand) {
    std::string text;
    for (const OptionRow& row : kOptions) {
        if (row.subcommand != subcommand) continue;
        const std::string option =
            "--" + std::string(row.name) + (row.value.empty() ? "" : " " + std::string(row.value));
        if (row.alternative && text.ends_with("] ")) {
            text.insert(text.size() - 2, " | " + option);
        } else {
            text += "[" + option + "] ";
        }
    }
    return text;
}

std::string usage_text() {
    std::string text =
        "usage: registry_tool <subcommand> [arguments]\n"
        "       registry_tool --help | --version\n"
        "\n"
        "subcommands:\n";
    for (const Subcommand& subcommand : kSubcommands) {
        text += "  " + std::string(subcommand.name) + " " + options_usage(subcommand.name) +
                std::string(subcommand.usage) + "\n";
    }
    std::string common = options_usage("");
    common.pop_back();
    text += "\noptions of every subcommand:\n  " + common + "\n";
    text +=
        "      A FILE or ROSTER larger than N bytes (default 1073741824, 1 GiB) is refused before it\n"
        "      is read whole (standard input once it passes N); exit 2. A run that runs out of memory\n"
        "      ends with `error: out of memory while reading FILE`; exit 2.\n";
    text +=
        "\n"
        "exit status: 0 success; 1 a failed check, a broken convention, a read error or a difference,\n"
        "as each subcommand says; 2 a usage error, a file that cannot be read (or is too large,\n"
        "or is refused by `--in-place`), running out of memory, or standard output that cannot\n"
        "be written.\n";
    return text;
}

// A usage error: one line that says what is wrong (arguments shown through the display function),
// and where the usage is.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "error: %s\nsee 'registry_tool --help'\n", admin_cli::json::displayable(message).c_str());
    return 2;
}

// The only values that `row` accepts, as its `value` lists them ("text|json"); empty when any value is.
std::vector<std::string_view> choices_of(const OptionRow& row) {
    std::vector<std::string_view> choices;
    if (row.value.find('|') == std::string_view::npos) return choices;
    for (std::size_t at = 0; at <= row.value.size();) {
        const std::size_t bar = std::min(row.value.find('|', at), row.value.size());
        choices.push_back(row.value.substr(at, bar - at));
        at = bar + 1;
    }
    return choices;
}

// What `row` takes, as messages say it: "`text` or `json`" for choices, else its value as shown.
std::string value_text(const OptionRow& row) {
    const std::vector<std::string_view> choices = choices_of(row);
    if (choices.empty()) return std::string(row.value);
    std::string text;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i != 0) text += i + 1 == choices.size() ? " or " : ", ";
        text += "`" + std::string(choices[i]) + "`";
    }
    return text;
}

// The usage error of an option given `value`, or nothing.
std::optional<std::string> value_error(const OptionRow& row, std::string_view value, bool given_before) {
    const std::string option = "`--" + std::string(row.name) + "`";
    if (given_before) return option + " given twice";
    const std::vector<std::string_view> choices = choices_of(row);
    if (choices.empty() || std::find(choices.begin(), choices.end(), value) != choices.end()) return std::nullopt;
    return option + " takes " + value_text(row) + ", got `" + std::string(value) + "`";
}

const OptionRow* find_option(std::string_view subcommand, std::string_view name) {
    for (const OptionRow& row : kOptions) {
        if ((row.subcommand == subcommand || row.subcommand.empty()) && row.name == name) return &row;
    }
    return nullptr;
}

// The command line of `subcommand` read by the option table: every argument that begins with `-`
// (but a lone `-`) is an option, every other one an operand.
Operands operands_of(std::string_view subcommand, Arguments arguments) {
    Operands operands;
    std::vector<const OptionRow*> given;  // options with a value already given
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (!argument.starts_with("-") || argument == "-") {
            operands.files.push_back(argument);
            continue;
        }
        const std::string_view body = argument.substr(std::min<std::size_t>(2, argument.size()));
        const std::size_t equals = body.find('=');
        const OptionRow* row = argument.starts_with("--") ? find_option(subcommand, body.substr(0, equals)) : nullptr;
        if (row == nullptr || (row->value.empty() && equals != std::string_view::npos)) {
            operands.status =
                usage_error("unknown option `" + std::string(argument) + "` for `" + std::string(subcommand) + "`");
            return operands;
        }
        std::string_view value;
        if (!row->value.empty()) {
            if (equals == std::string_view::npos && i + 1 == arguments.size()) {
                operands.status = usage_error("`--" + std::string(row->name) + "` needs " + value_text(*row));
                return operands;
            }
            value = equals != std::string_view::npos ? body.substr(equals + 1) : arguments[++i];
            if (auto error = value_error(*row, value, std::find(given.begin(), given.end(), row) != given.end())) {
                operands.status = usage_error(*error);
                return operands;
            }
            given.push_back(row);
            if (row->name == "format") operands.format_given = true;
        }
        row->apply(operands, value);
        if (operands.status != 0) return operands;
    }
    return operands;
}

// Writes all of `text` to standard output; false with the reason when the system refuses it.
bool write_output(std::string_view text, std::string& reason) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

// A document's text read from FILE, or the exit status of the failure, already reported.
struct Document {
    admin_cli::files::FileText file;
    int status = 0;

    [[nodiscard]] std::string_view text() const noexcept { return file.view(); }
};

// The file being read or worked on, for the message of a run that runs out of memory.
std::string_view file_at_work;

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
int report_read_error(std::string_view text, const ReadError& error, std::string_view file = {}) {
    const std::string shown = admin_cli::json::format_error(text, error.message, error.offset);
    const std::string named = file.empty() ? "" : admin_cli::json::displayable(file) + ": ";
    std::fprintf(stderr, "error: %s%s", named.c_str(), shown.c_str());
    return 1;
}

// Reads the whole document once, building nothing, so that a subcommand that writes as it reads
// shows nothing of a document that does not read; returns 0 or the exit status, already reported
// (after `FILE: ` when `file` is given), the error kept in `error` when given.
int require_readable(std::string_view text, std::optional<ReadError>* error = nullptr, std::string_view file = {}) {
    EntryReader reader(text, EntryReader::Read::kRecords);
    DocumentEntry entry;
    while (reader.next(entry)) {
    }
    if (!reader.failed()) return 0;
    if (error != nullptr) *error = reader.error();
    return report_read_error(text, reader.error(), file);
}

// A document read from FILE and decoded, or the exit status of the failure, already reported.
struct Decoded {
    Document document;
    std::vector<JsonRestaurant> records;
    std::optional<ReadError> error;  // when the document does not read
    int status = 0;

    [[nodiscard]] std::string_view text() const noexcept { return document.text(); }
};

// A read error names the file when `named` (a subcommand that reads several files).
Decoded read_document(std::string_view subcommand, Arguments arguments, const admin_cli::files::ReadBounds& bounds,
                      bool named = false) {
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

// A sink of pieces of output that prints each one; the first failure's exit status stays in
// `status` and refuses the pieces after it.
auto printing(int& status) {
    return [&status](std::string_view piece) {
        status = print(piece);
        return status == 0;
    };
}

// One line of text output, as a terminal may show it.
std::string shown(std::string_view line) { return admin_cli::json::displayable(line); }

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
                      "` (again at line `" + std::to_string(repeated.line) + "`); the later one counts")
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

// `text` in the document layout as the line differences take it: made afresh on each call.
admin_cli::document::TextSource layout_of(std::string_view text) {
    return [text](const admin_cli::document::PieceSink& sink) {
        const auto written = admin_cli::document::write_formatted(text, sink);
        return written.ok() && written.value();
    };
}

int format_check(const Operands& operands);
int files_usage(std::string_view subcommand, const std::vector<std::string_view>& files,
                std::optional<std::string_view> roster = std::nullopt);
std::vector<std::string_view> distinct_files(const std::vector<std::string_view>& files);

// `format` of one FILE, `file[0]` (a usage error unless `file` holds one): written in the layout on
// standard output, as a unified diff (`--diff`) or rewritten in place (`--in-place`). A read error
// names the file when `named`.
int format_file(Arguments file, const Operands& operands, bool named) {
    const bool in_place = operands.in_place;
    // Rewritten in place, FILE is opened once, as the file whose text is read and then replaced.
    admin_cli::files::InPlaceFile target;
    std::string error;
    Document document;
    if (in_place) {
        file_at_work = file[0];
        if (!target.open(file[0], error, document_bounds(operands.bounds))) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 2;
        }
    } else {
        document = read_text("format", file, operands.bounds);
        if (document.status != 0) return document.status;
    }
    const std::string_view path = file[0];
    const std::string_view text = in_place ? target.text() : document.text();
    // The formatter writes as it reads; the document is read once beforehand, so that one that
    // does not read shows only its error.
    if (const int status = require_readable(text, nullptr, named ? path : std::string_view{}); status != 0)
        return status;
    using admin_cli::document::LayoutComparison;
    using admin_cli::document::write_formatted;
    if (operands.diff) {
        const std::string name(path);
        std::string reason;
        const auto outcome = admin_cli::document::write_unified_diff(
            text, layout_of(text), name, name, [&](std::string_view piece) { return write_output(piece, reason); });
        using admin_cli::document::DiffOutcome;
        if (outcome == DiffOutcome::kRefused) {
            std::fprintf(stderr, "error: cannot write standard output: %s\n", reason.c_str());
            return 2;
        }
        return outcome == DiffOutcome::kEqual ? 0 : 1;
    }
    if (!in_place) {
        int status = 0;
        (void)write_formatted(text, [&](std::string_view piece) {
            status = print(piece);
            return status == 0;
        });
        return status;
    }
    // The file is rewritten only from the first piece that differs from it on, the pieces that
    // agree taken from the file's own text.
    LayoutComparison comparison(text);
    bool differs = false;
    bool write_failed = false;
    (void)write_formatted(text, [&](std::string_view piece) {
        if (!differs) {
            const std::size_t agreed = comparison.agreed();
            if (comparison.take(piece)) return true;
            differs = true;
            if (!target.write(text.substr(0, agreed), error)) return !(write_failed = true);
        }
        return target.write(piece, error) || !(write_failed = true);
    });
    if (!differs && !write_failed && comparison.finish() != 0) {
        differs = true;
        write_failed = !target.write(text.substr(0, comparison.agreed()), error);
    }
    if (differs && (write_failed || !target.commit(error))) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 2;
    }
    return 0;
}

int format(Arguments arguments) {
    const Operands operands = operands_of("format", arguments);
    if (operands.status != 0) return operands.status;
    const bool check_only = operands.check_only;
    const bool in_place = operands.in_place;
    const std::vector<std::string_view>& files = operands.files;
    if (check_only && in_place) return usage_error("`format` takes `--check` or `--in-place`, not both");
    if (operands.diff && (check_only || in_place))
        return usage_error("`format --diff` takes neither `--check` nor `--in-place`");
    if (check_only) return format_check(operands);
    if (operands.format_given) return usage_error("`format --format` needs `--check`");
    if (in_place && std::find(files.begin(), files.end(), std::string_view("-")) != files.end())
        return usage_error("`format --in-place` needs a FILE, not `-`");
    // Rewritten in place or shown as diffs, FILEs are taken one after the other (as a pre-commit
    // hook hands them over), each on its own; the exit status is the worst of them.
    if (!in_place && !operands.diff) return format_file(files, operands, false);
    if (const int status = files_usage(in_place ? "format --in-place" : "format --diff", files); status != 0)
        return status;
    const std::vector<std::string_view> distinct = distinct_files(files);
    int worst = 0;
    for (std::size_t k = 0; k < distinct.size(); ++k)
        worst = std::max(worst, format_file(Arguments(distinct).subspan(k, 1), operands, distinct.size() > 1));
    return worst;
}

// A failure on one line: a failed comparison's values follow its message after "; ".
std::string one_line(const admin_cli::runner::Failure& failure) {
    if (!failure.values) return failure.message;
    return failure.message + "; left: " + failure.values->left + "; right: " + failure.values->right;
}

// What became of one check on a document's records: nothing when it passed, else its failure and
// where in the document it stands.
struct CheckOutcome {
    std::string_view name;
    std::optional<admin_cli::runner::Failure> stop;
    admin_cli::document::Span place;
};

using admin_cli::document::Finding;
using admin_cli::document::Rule;
using admin_cli::document::Severity;

// What `check` or `format --check` found in one file.
struct FileReport {
    std::string_view path;
    Decoded decoded;                     // the file's text, and for `check` its records
    std::vector<CheckOutcome> outcomes;  // `check`: one per check of the suite
    std::vector<Finding> findings;       // the conventions and warnings, or the line not in the layout
    int status = 0;                      // 2: the file could not be read; 1: it does not read
};

bool is_warning(const Finding& finding) {
    return admin_cli::document::rule_severity(finding.rule) == Severity::kWarning;
}

// Every finding of `report` as the annotation forms give them: the failed checks, a read error,
// then the findings.
admin_cli::document::FileFindings annotated(const FileReport& report) {
    admin_cli::document::FileFindings file{report.path, report.decoded.text(), {}};
    for (const CheckOutcome& outcome : report.outcomes) {
        if (outcome.stop) {
            file.findings.push_back({Rule::kFailedCheck,
                                     "check " + std::string(outcome.name) + " failed: " + one_line(*outcome.stop),
                                     outcome.place});
        }
    }
    if (const auto& error = report.decoded.error) {
        file.findings.push_back({Rule::kReadError,
                                 error->message,
                                 {error->offset, error->end_offset, static_cast<std::uint32_t>(error->line),
                                  static_cast<std::uint32_t>(error->column), error->end_line, error->end_column}});
    }
    file.findings.insert(file.findings.end(), report.findings.begin(), report.findings.end());
    return file;
}

// The exit status of a file's findings: 1 on an error, or on a warning when `strict`.
int findings_status(const FileReport& report, bool strict) {
    if (report.status != 0) return report.status;
    for (const CheckOutcome& outcome : report.outcomes) {
        if (outcome.stop) return 1;
    }
    for (const Finding& finding : report.findings) {
        if (!is_warning(finding) || strict) return 1;
    }
    return 0;
}

// The JSON object of one file: its path, its checks (`check` only), findings and read error.
// Where a finding or a read error stands, as the JSON forms give it.
template <class Place>
void write_place(admin_cli::json::ObjectWriter& object, const Place& place) {
    object.member("line", place.line)
        .member("column", place.column)
        .member("end_line", place.end_line)
        .member("end_column", place.end_column);
}

// `"error"`: the read error (after the file's name when `file` is given), or null.
void write_error(admin_cli::json::ObjectWriter& object, const ReadError* error,
                 std::optional<std::string_view> file = std::nullopt) {
    if (error == nullptr) {
        object.member("error", nullptr);
        return;
    }
    auto shown = object.object("error", admin_cli::json::Layout::kInline);
    if (file) shown.member("file", *file);
    shown.member("message", error->message);
    write_place(shown, *error);
}

void write_file_json(admin_cli::json::ObjectWriter& object, const FileReport& report, bool with_checks) {
    using admin_cli::json::Layout;
    object.member("file", report.path);
    if (with_checks) {
        auto checks = object.array("checks", Layout::kIndented);
        for (const CheckOutcome& outcome : report.outcomes) {
            auto check = checks.object(Layout::kInline);
            check.member("name", outcome.name).member("passed", !outcome.stop);
            if (const auto& failure = outcome.stop) {
                const auto side = [&](std::string admin_cli::runner::ComparedValues::*value) {
                    return failure->values ? std::optional(failure->values.value().*value) : std::nullopt;
                };
                check.member("message", failure->message)
                    .member("left", side(&admin_cli::runner::ComparedValues::left))
                    .member("right", side(&admin_cli::runner::ComparedValues::right));
                write_place(check, outcome.place);
            }
        }
    }
    {
        auto list = object.array("findings", Layout::kIndented);
        for (const auto& finding : report.findings) {
            auto item = list.object(Layout::kInline);
            item.member("rule", admin_cli::document::rule_id(finding.rule))
                .member("severity",
                        admin_cli::document::severity_name(admin_cli::document::rule_severity(finding.rule)))
                .member("message", finding.message);
            write_place(item, finding.span);
        }
    }
    write_error(object, report.decoded.error ? &*report.decoded.error : nullptr);
}

// The reports of the files in the annotation form or JSON: one JSON object for one file, an
// array of them for several. Files that could not be read are left out.
std::string structured(const std::vector<FileReport>& reports, OutputFormat format, bool with_checks) {
    std::vector<const FileReport*> read;
    for (const FileReport& report : reports) {
        if (report.status != 2) read.push_back(&report);
    }
    if (format == OutputFormat::kJson) {
        using admin_cli::json::Layout;
        std::string out;
        if (reports.size() == 1) {
            if (read.empty()) return out;  // the error on standard error says it all
            admin_cli::json::ObjectWriter object(out, Layout::kIndented);
            write_file_json(object, *read[0], with_checks);
        } else {
            admin_cli::json::ArrayWriter array(out, Layout::kIndented);
            for (const FileReport* report : read) {
                auto object = array.object(Layout::kIndented);
                write_file_json(object, *report, with_checks);
            }
        }
        return out + "\n";
    }
    std::vector<admin_cli::document::FileFindings> files;
    for (const FileReport* report : read) files.push_back(annotated(*report));
    switch (format) {
        case OutputFormat::kSarif:
            return admin_cli::document::sarif_log(files,
                                                  {"registry_tool", ADMIN_CLI_VERSION, ADMIN_CLI_INFORMATION_URI});
        case OutputFormat::kGithub: return admin_cli::document::github_commands(files);
        default: return admin_cli::document::gitlab_report(files);
    }
}

// Standard input read for one file at most, a FILE or the roster of `--roster -`; else the exit
// status of the usage error, already reported.
int standard_input_usage(std::string_view subcommand, const std::vector<std::string_view>& files,
                         std::optional<std::string_view> roster = std::nullopt) {
    const auto readers = std::count(files.begin(), files.end(), std::string_view("-")) + (roster == "-" ? 1 : 0);
    if (readers > 1) return usage_error("`" + std::string(subcommand) + "` reads standard input for one file only");
    return 0;
}

// The FILEs of `check` or `format --check`: at least one, standard input at most once (`--roster`
// included); else the exit status of the usage error, already reported.
int files_usage(std::string_view subcommand, const std::vector<std::string_view>& files,
                std::optional<std::string_view> roster) {
    if (files.empty()) return usage_error("`" + std::string(subcommand) + "` takes one or more FILEs");
    return standard_input_usage(subcommand, files, roster);
}

// `files` with every FILE named again left out: a file is judged once, where it was first named
// (so its findings, and their fingerprints, stand once in a report).
std::vector<std::string_view> distinct_files(const std::vector<std::string_view>& files) {
    std::vector<std::string_view> distinct;
    for (const std::string_view file : files) {
        if (std::find(distinct.begin(), distinct.end(), file) == distinct.end()) distinct.push_back(file);
    }
    return distinct;
}

// The roster that `check` holds a document against: the built-in one, or the rows of a roster file.
struct LoadedRoster {
    std::vector<checks::RosterRow> rows;  // owns the texts of a roster file
    std::vector<checks::Expected> view;
    checks::Roster roster = checks::kRoster;
    int status = 0;
};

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

// The text report of one file that read: a line per failed check, per broken convention and per
// warning, each `FILE:LINE:COLUMN: RULE: message`, then the summary, after `FILE: ` when `named`.
std::string check_text(const FileReport& report, bool named) {
    std::string text = admin_cli::document::text_lines(annotated(report));
    std::size_t failed_checks = 0;
    for (const CheckOutcome& outcome : report.outcomes) {
        if (outcome.stop) ++failed_checks;
    }
    std::vector<Rule> broken_rules;
    std::size_t warnings = 0;
    for (const auto& finding : report.findings) {
        if (is_warning(finding)) {
            ++warnings;
        } else if (broken_rules.empty() || broken_rules.back() != finding.rule) {
            broken_rules.push_back(finding.rule);
        }
    }
    const std::string prefix = named ? shown(report.path) + ": " : "";
    const std::string warned =
        warnings == 0 ? "" : ", `" + std::to_string(warnings) + "` " + (warnings == 1 ? "warning" : "warnings");
    if (failed_checks == 0 && broken_rules.empty()) {
        text += prefix + "every check and convention holds" + warned + "\n";
    } else {
        text += prefix + "`" + std::to_string(failed_checks) + "` of `" + std::to_string(checks::kChecks.size()) +
                "` checks failed, `" + std::to_string(broken_rules.size()) + "` " +
                (broken_rules.size() == 1 ? "convention" : "conventions") + " broken" + warned + "\n";
    }
    return text;
}

// Judges each FILE of `check` or `format --check` with `judge(report, several)`, which fills in
// the report and returns its text lines, and writes the reports in the form asked for; returns the
// worst exit status of the files (warnings count with `strict`).
template <class Judge>
int judge_files(const Operands& operands, bool with_checks, bool strict, Judge judge) {
    const std::vector<std::string_view> files = distinct_files(operands.files);
    const bool several = files.size() > 1;
    std::vector<FileReport> reports(files.size());
    int status = 0;
    std::string text;
    for (std::size_t i = 0; i < files.size(); ++i) {
        FileReport& report = reports[i];
        report.path = files[i];
        text += judge(report, several);
        status = std::max(status, findings_status(report, strict));
        // A text report is written file by file; the file's text is not needed again.
        if (operands.format == OutputFormat::kText) report.decoded = Decoded();
    }
    const std::string out =
        operands.format == OutputFormat::kText ? text : structured(reports, operands.format, with_checks);
    const int written = print(out);
    return written != 0 ? written : status;
}

int check(Arguments arguments) {
    const Operands operands = operands_of("check", arguments);
    if (operands.status != 0) return operands.status;
    if (const int status = files_usage("check", operands.files, operands.roster); status != 0) return status;
    LoadedRoster roster;
    load_roster(operands.roster, operands.bounds, roster);
    if (roster.status != 0) return roster.status;
    return judge_files(operands, true, operands.strict, [&](FileReport& report, bool several) {
        report.decoded = read_document("check", Arguments(&report.path, 1), operands.bounds, several);
        report.status = report.decoded.status;
        if (report.status != 0) return std::string();
        Decoded& decoded = report.decoded;
        for (const checks::Check& record_check : checks::kChecks) {
            report.outcomes.push_back({record_check.site.name, admin_cli::runner::failure_of([&] {
                                           record_check.body(decoded.records, roster.roster);
                                       }),
                                       admin_cli::document::kStartOfText});
        }
        report.findings = admin_cli::document::convention_findings(decoded.text(), decoded.records, roster.roster);
        // Where each failed check stands: its body is run again on parts of the records, lent.
        for (std::size_t k = 0; k < checks::kChecks.size(); ++k) {
            CheckOutcome& outcome = report.outcomes[k];
            if (!outcome.stop) continue;
            outcome.place = admin_cli::document::failed_check_span(decoded.text(), decoded.records, roster.roster,
                                                                   checks::kChecks[k].body, *outcome.stop);
        }
        return check_text(report, several);
    });
}

int format_check(const Operands& operands) {
    if (const int status = files_usage("format --check", operands.files); status != 0) return status;
    return judge_files(operands, false, false, [&](FileReport& report, bool several) {
        report.decoded.document = read_text("format", Arguments(&report.path, 1), operands.bounds);
        report.status = report.decoded.document.status;
        if (report.status != 0) return std::string();
        const std::string_view document = report.decoded.text();
        report.status = require_readable(document, &report.decoded.error, several ? report.path : std::string_view{});
        if (report.status != 0) return std::string();
        std::string lines;
        admin_cli::document::LineSpans line_spans(document);
        const auto changed = admin_cli::document::changed_ranges(document, layout_of(document));
        // Past the cost of the shortest script, the ranges are the bounded search's, and say so.
        const std::string said =
            changed.approximate ? "not in the document layout (approximate lines)" : "not in the document layout";
        for (const auto& range : changed.ranges) {
            // A range of no lines is the place before its line where lines go in.
            const std::size_t last = range.first + (range.count == 0 ? 0 : range.count - 1);
            admin_cli::document::Span span = line_spans.span(range.first);
            const admin_cli::document::Span end = line_spans.span(last);
            span.end_offset = end.end_offset;
            span.end_line = end.end_line;
            span.end_column = end.end_column;
            report.findings.push_back({Rule::kNotFormatted, said, span});
            const std::string named =
                std::to_string(range.first) + (last > range.first ? "-" + std::to_string(last) : "");
            lines += shown(std::string(report.path) + ":" + named + ": " + said) + "\n";
        }
        return lines;
    });
}

int signatures(Arguments arguments) {
    const Operands operands = operands_of("signatures", arguments);
    if (operands.status != 0) return operands.status;
    const Document document = read_text("signatures", operands.files, operands.bounds);
    if (document.status != 0) return document.status;
    EntryReader reader(document.text(), EntryReader::Read::kRecords);
    DocumentEntry entry;
    std::string report;
    while (reader.next(entry)) {
        const checks::SignatureOrFault signature = checks::schedule_signature_or_fault(entry.record.schedule);
        report += admin_cli::json::displayable(entry.record.name, admin_cli::json::Tabs::kEscape) + "\t" +
                  std::string(signature.ok() ? std::string_view(signature.signature) : signature.fault) + "\n";
    }
    if (reader.failed()) return report_read_error(document.text(), reader.error());
    return print(report);
}

void write_value(admin_cli::json::ObjectWriter& change, std::string_view key,
                 const admin_cli::document::FieldValue& value) {
    using Form = admin_cli::document::FieldValue::Form;
    auto side = change.object(key, admin_cli::json::Layout::kInline);
    side.member("form", admin_cli::document::name_of(value.form));
    if (value.form != Form::kAbsent) side.member("value", value.text);
}

// The changes, or, when `error` is given, the read error of `file` (the changes then empty).
std::string diff_json(const std::vector<admin_cli::document::Change>& changes, const ReadError* error = nullptr,
                      std::string_view file = {}) {
    using admin_cli::document::Change;
    using admin_cli::json::Layout;
    std::string out;
    {
        admin_cli::json::ObjectWriter report(out, Layout::kIndented);
        {
            auto list = report.array("changes", Layout::kIndented);
            for (const Change& change : changes) {
                auto item = list.object(Layout::kInline);
                item.member("kind", admin_cli::document::name_of(change.kind)).member("name", change.name);
                item.member("occurrence", change.occurrence);
                if (change.kind == Change::Kind::kChanged) {
                    item.member("field", change.field);
                    write_value(item, "old", change.old_value);
                    write_value(item, "new", change.new_value);
                }
            }
        }
        write_error(report, error, file);
    }
    out += '\n';
    return out;
}

// The end of a `diff` whose file `file` did not read, already reported: under `--format json` its
// error also goes to standard output, naming the file.
int diff_failure(const Decoded& decoded, std::string_view file, OutputFormat format) {
    if (format != OutputFormat::kJson || !decoded.error) return 2;
    const int written = print(diff_json({}, &*decoded.error, file));
    return written != 0 ? written : 2;
}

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

int diff(Arguments arguments) {
    const Operands operands = operands_of("diff", arguments);
    if (operands.status != 0) return operands.status;
    const std::vector<std::string_view>& files = operands.files;
    if (files.size() != 2) return usage_error("`diff` takes exactly two files, OLD and NEW");
    if (const int status = standard_input_usage("diff", files); status != 0) return status;
    // Only the records are kept: each text is given back once it is read (the week page keeps
    // them, for each document's SHA-256).
    const bool html = operands.format == OutputFormat::kHtml;
    Decoded old_document = read_document("diff", Arguments(files).subspan(0, 1), operands.bounds, true);
    if (old_document.status != 0) return diff_failure(old_document, files[0], operands.format);
    if (!html) old_document.document.file.release();
    Decoded new_document = read_document("diff", Arguments(files).subspan(1, 1), operands.bounds, true);
    if (new_document.status != 0) return diff_failure(new_document, files[1], operands.format);
    if (!html) new_document.document.file.release();
    const auto changes = admin_cli::document::diff_records(old_document.records, new_document.records);
    std::string report;
    if (operands.format == OutputFormat::kJson) {
        report = diff_json(changes);
    } else if (html) {
        int status = 0;
        (void)admin_cli::document::write_week_diff_page(
            {files[0], old_document.text(), checks::kRoster}, old_document.records,
            {files[1], new_document.text(), checks::kRoster}, new_document.records, changes, printing(status));
        return status != 0 ? status : changes.empty() ? 0 : 1;
    } else {
        for (const auto& change : changes) report += shown(admin_cli::document::change_line(change)) + "\n";
    }
    const int written = print(report);
    return written != 0 ? written : changes.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    admin_cli::runner::reserve_standard_descriptors();
    // A closed pipe on standard output must show up as a write error (exit 2), not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (arguments.empty()) return usage_error("no subcommand given");
    if (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "--version") {
        if (arguments.size() > 1) {
            return usage_error("`" + std::string(arguments[0]) + "` takes no arguments, got `" +
                               std::string(arguments[1]) + "`");
        }
        return print(arguments[0] == "--version" ? "registry_tool " ADMIN_CLI_VERSION "\n" : usage_text());
    }
    for (const Subcommand& subcommand : kSubcommands) {
        if (subcommand.name != arguments[0]) continue;
        // Running out of memory anywhere ends the run with a message, not an abort; the stack is
        // unwound first, so a temporary file of `format --in-place` is gone and memory is back.
        try {
            return subcommand.run(Arguments(arguments).subspan(1));
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
        // Showing the name takes memory too: without it, the line still says what happened.
        std::string file;
        try {
            file = admin_cli::json::displayable(file_at_work);
        } catch (const std::bad_alloc&) {
        }
        std::fprintf(stderr, "error: out of memory%s%s\n", file.empty() ? "" : " while reading ", file.c_str());
        return 2;
    }
    return usage_error("unknown subcommand `" + std::string(arguments[0]) + "`");
}
