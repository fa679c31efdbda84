// registry_tool: the operators' companion to the check suite, for preparing a registry document.
// Its subcommands stand in one table that both the usage text and the dispatch walk, and their
// options in another that both the usage text and the one command-line reader walk. Text taken
// from a document is shown through json::displayable, so it cannot send terminal controls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/conventions.hpp"
#include "document/diff.hpp"
#include "document/entries.hpp"
#include "document/format.hpp"
#include "document/week.hpp"
#include "json/error.hpp"
#include "json/writer.hpp"
#include "models/restaurant.hpp"
#include "models/restaurant_json.hpp"
#include "runner/stop.hpp"
#include "services/restaurant.hpp"
#include "services/roster.hpp"
#include "services/text_file.hpp"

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
     "      writes nothing and exits 1 when FILE is not in the layout, printing\n"
     "      `FILE:LINE: not in the document layout` for the first line that differs. `--in-place`\n"
     "      rewrites FILE through a temporary file and a rename (mode kept). A FILE that does\n"
     "      not decode: the error as `decode` prints it, exit 1; one that cannot be read or\n"
     "      written: exit 2.",
     format},
    {"check",
     "FILE\n"
     "      Decodes FILE like `decode` and runs the suite's three checks on its records\n"
     "      against the built-in roster (or the roster file ROSTER, read as the build reads\n"
     "      one; exit 2 when it cannot be read or breaks its form), then holds the document\n"
     "      to its layout and content conventions. Prints one line per finding (a failed check with its message and\n"
     "      values as the suite reports them, or a broken convention); exit status 0 when\n"
     "      everything holds, 1 otherwise (a read error included), 2 when FILE cannot be read.\n"
     "      `--format json`: one JSON object with \"checks\", \"findings\" and \"error\" instead.",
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
     "      the week page of the restaurants that differ, old week above new (see `week`).",
     diff},
    {"week",
     "FILE\n"
     "      Decodes FILE like `decode` and writes one self-contained HTML page of its opening\n"
     "      hours: a row per restaurant in document order, by block, roster restaurants marked,\n"
     "      seven 24-hour day tracks with a bar per interval. Exit status as for `decode`.",
     week},
};

enum class OutputFormat { kText, kJson, kHtml };

// A subcommand's command line: its options and its operands, or the exit status of a usage
// error, already reported.
struct Operands {
    std::vector<std::string_view> files;        // every argument that is not an option (`-` included), in order
    OutputFormat format = OutputFormat::kText;  // `--format` of check and diff
    bool check_only = false;                    // `--check` of format
    bool in_place = false;                      // `--in-place` of format
    std::optional<std::string_view> roster;     // `--roster` of check and week
    int status = 0;
};

// Sets an option's field from its value (empty for a flag); the choices of a value are checked before.
using ApplyOption = void (*)(Operands& operands, std::string_view value);

// The options of every subcommand, in the order that the usage text shows them. An option with a
// value takes it attached (`--format=json`) or as the next argument, and may be given once; its
// `value` is what the usage text shows, and when it holds `|` it lists the only values accepted.
// A flag may be repeated.
struct OptionRow {
    std::string_view subcommand;
    std::string_view name;   // without the leading `--`
    std::string_view value;  // empty for a flag
    bool alternative;        // shown as an alternative to the option before it, in its brackets
    ApplyOption apply;
};

void set_format(Operands& operands, std::string_view value) {
    operands.format = value == "html"   ? OutputFormat::kHtml
                      : value == "json" ? OutputFormat::kJson
                                        : OutputFormat::kText;
}

void set_roster(Operands& operands, std::string_view value) { operands.roster = value; }

constexpr OptionRow kOptions[] = {
    {"format", "check", "", false, [](Operands& operands, std::string_view) { operands.check_only = true; }},
    {"format", "in-place", "", true, [](Operands& operands, std::string_view) { operands.in_place = true; }},
    {"check", "roster", "ROSTER", false, set_roster},
    {"check", "format", "text|json", false, set_format},
    {"diff", "format", "text|json|html", false, set_format},
    {"week", "roster", "ROSTER", false, set_roster},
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
    text +=
        "\n"
        "exit status: 0 success; 1 a failed check, a broken convention, a read error or a difference,\n"
        "as each subcommand says; 2 a usage error, a file that cannot be read, or standard output\n"
        "that cannot be written.\n";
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
        if (row.subcommand == subcommand && row.name == name) return &row;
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
        }
        row->apply(operands, value);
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
    admin_cli::services::FileText file;
    int status = 0;

    [[nodiscard]] std::string_view text() const noexcept { return file.view(); }
};

Document read_text(std::string_view subcommand, Arguments arguments) {
    Document document;
    if (arguments.size() != 1) {
        document.status = usage_error("`" + std::string(subcommand) + "` takes exactly one FILE");
        return document;
    }
    const std::string_view path = arguments[0];
    std::string reason;
    if (!document.file.read(path, reason)) {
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
// shows nothing of a document that does not read; returns 0 or the exit status, already reported.
int require_readable(std::string_view text) {
    EntryReader reader(text, EntryReader::Read::kRecords);
    DocumentEntry entry;
    while (reader.next(entry)) {
    }
    return reader.failed() ? report_read_error(text, reader.error()) : 0;
}

// A document read from FILE and decoded, or the exit status of the failure, already reported.
struct Decoded {
    Document document;
    std::vector<JsonRestaurant> records;
    std::optional<ReadError> error;  // when the document does not read
    int status = 0;

    [[nodiscard]] std::string_view text() const noexcept { return document.text(); }
};

Decoded read_document(std::string_view subcommand, Arguments arguments) {
    Decoded decoded;
    decoded.document = read_text(subcommand, arguments);
    decoded.status = decoded.document.status;
    if (decoded.status != 0) return decoded;
    EntryReader reader(decoded.text(), EntryReader::Read::kRecords);
    DocumentEntry entry;
    while (reader.next(entry)) decoded.records.push_back(std::move(entry.record));
    if (reader.failed()) {
        // `diff` reads two files: its error says which one does not decode.
        decoded.status =
            report_read_error(decoded.text(), reader.error(), subcommand == "diff" ? arguments[0] : std::string_view{});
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

// One line of text output, as a terminal may show it.
std::string shown(std::string_view line) { return admin_cli::json::displayable(line); }

int decode(Arguments arguments) {
    const Operands operands = operands_of("decode", arguments);
    if (operands.status != 0) return operands.status;
    const Document document = read_text("decode", operands.files);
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

// A new text for the file at `path`, written piece by piece to a temporary file in the same folder
// with the file's mode, then flushed to the disk and renamed over it, so that the file is whole
// before and after. Nothing is created before the first piece; a replacement that is not
// committed removes its temporary file. On failure `reason` holds the system's reason.
class Replacement {
public:
    explicit Replacement(std::string path) : path_(std::move(path)) {}
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement() {
        if (fd_ >= 0) ::close(fd_);
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
    }

    bool write(std::string_view piece, std::string& reason) {
        if (fd_ < 0 && !open(reason)) return false;
        for (std::size_t written = 0; written < piece.size();) {
            const ssize_t n = ::write(fd_, piece.data() + written, piece.size() - written);
            if (n >= 0) {
                written += static_cast<std::size_t>(n);
            } else if (errno != EINTR) {
                reason = std::strerror(errno);
                return false;
            }
        }
        return true;
    }

    bool commit(std::string& reason) {
        if (fd_ < 0 && !open(reason)) return false;
        bool ok = ::fsync(fd_) == 0;
        if (!ok) reason = std::strerror(errno);
        if (::close(fd_) != 0 && ok) {
            reason = std::strerror(errno);
            ok = false;
        }
        fd_ = -1;
        if (ok && ::rename(temporary_.c_str(), path_.c_str()) != 0) {
            reason = std::strerror(errno);
            ok = false;
        }
        if (ok) temporary_.clear();
        return ok;
    }

private:
    bool open(std::string& reason) {
        struct stat status {};
        if (::stat(path_.c_str(), &status) != 0) {
            reason = std::strerror(errno);
            return false;
        }
        const std::size_t slash = path_.rfind('/');
        std::string temporary =
            (slash == std::string::npos ? std::string() : path_.substr(0, slash + 1)) + ".registry_tool.XXXXXX";
        fd_ = ::mkstemp(temporary.data());
        if (fd_ < 0) {
            reason = std::strerror(errno);
            return false;
        }
        temporary_ = std::move(temporary);
        if (::fchmod(fd_, status.st_mode & 07777) != 0) {
            reason = std::strerror(errno);
            return false;
        }
        return true;
    }

    std::string path_;
    std::string temporary_;  // the temporary file while it exists
    int fd_ = -1;
};

int format(Arguments arguments) {
    const Operands operands = operands_of("format", arguments);
    if (operands.status != 0) return operands.status;
    const bool check_only = operands.check_only;
    const bool in_place = operands.in_place;
    const std::vector<std::string_view>& files = operands.files;
    if (check_only && in_place) return usage_error("`format` takes `--check` or `--in-place`, not both");
    if (in_place && files.size() == 1 && files[0] == "-")
        return usage_error("`format --in-place` needs a FILE, not `-`");
    const Document document = read_text("format", files);
    if (document.status != 0) return document.status;
    const std::string_view text = document.text();
    // The formatter writes as it reads; the document is read once beforehand, so that one that
    // does not read shows only its error.
    if (const int status = require_readable(text); status != 0) return status;
    const std::string path(files[0]);
    using admin_cli::document::LayoutComparison;
    using admin_cli::document::write_formatted;
    if (check_only) {
        LayoutComparison comparison(text);
        (void)write_formatted(text, [&](std::string_view piece) { return comparison.take(piece); });
        const std::size_t line = comparison.finish();
        if (line == 0) return 0;
        const int written = print(path + ":" + std::to_string(line) + ": not in the document layout\n");
        return written != 0 ? written : 1;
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
    Replacement replacement(path);
    bool differs = false;
    bool write_failed = false;
    std::string reason;
    (void)write_formatted(text, [&](std::string_view piece) {
        if (!differs) {
            const std::size_t agreed = comparison.agreed();
            if (comparison.take(piece)) return true;
            differs = true;
            if (!replacement.write(text.substr(0, agreed), reason)) return !(write_failed = true);
        }
        return replacement.write(piece, reason) || !(write_failed = true);
    });
    if (!differs && !write_failed && comparison.finish() != 0) {
        differs = true;
        write_failed = !replacement.write(text.substr(0, comparison.agreed()), reason);
    }
    if (differs && (write_failed || !replacement.commit(reason))) {
        std::fprintf(stderr, "error: cannot write %s: %s\n", path.c_str(), reason.c_str());
        return 2;
    }
    return 0;
}

// A failure on one line: a failed comparison's values follow its message after "; ".
std::string one_line(const admin_cli::runner::Failure& failure) {
    if (!failure.values) return failure.message;
    return failure.message + "; left: " + failure.values->left + "; right: " + failure.values->right;
}

// What became of one check on a document's records: nothing when it passed, else its failure.
struct CheckOutcome {
    std::string_view name;
    std::optional<admin_cli::runner::Failure> stop;
};

std::string check_json(const std::vector<CheckOutcome>& outcomes,
                       const std::vector<admin_cli::document::Finding>& findings,
                       const std::optional<admin_cli::models::restaurant::ReadError>& error) {
    using admin_cli::json::Layout;
    std::string out;
    {
        admin_cli::json::ObjectWriter report(out, Layout::kIndented);
        {
            auto checks = report.array("checks", Layout::kIndented);
            for (const CheckOutcome& outcome : outcomes) {
                auto check = checks.object(Layout::kInline);
                check.member("name", outcome.name).member("passed", !outcome.stop);
                if (const auto& failure = outcome.stop) {
                    const auto side = [&](std::string admin_cli::runner::ComparedValues::*value) {
                        return failure->values ? std::optional(failure->values.value().*value) : std::nullopt;
                    };
                    check.member("message", failure->message)
                        .member("left", side(&admin_cli::runner::ComparedValues::left))
                        .member("right", side(&admin_cli::runner::ComparedValues::right));
                }
            }
        }
        {
            auto list = report.array("findings", Layout::kIndented);
            for (const auto& finding : findings) {
                auto item = list.object(Layout::kInline);
                item.member("rule", admin_cli::document::rule_name(finding.rule)).member("message", finding.message);
                const admin_cli::document::Span& span = finding.span;
                if (span.line != 0) {
                    item.member("line", span.line)
                        .member("column", span.column)
                        .member("end_line", span.end_line)
                        .member("end_column", span.end_column);
                }
            }
        }
        if (error) {
            auto shown = report.object("error", Layout::kInline);
            shown.member("message", error->message)
                .member("line", error->line)
                .member("column", error->column)
                .member("end_line", error->end_line)
                .member("end_column", error->end_column);
        } else {
            report.member("error", nullptr);
        }
    }
    out += '\n';
    return out;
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
void load_roster(std::optional<std::string_view> given, LoadedRoster& loaded) {
    if (!given) return;
    const std::string_view path = *given;
    std::string text;
    std::string reason;
    if (!admin_cli::services::read_text_file(path, text, reason)) {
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

int check(Arguments arguments) {
    const Operands operands = operands_of("check", arguments);
    if (operands.status != 0) return operands.status;
    LoadedRoster roster;
    load_roster(operands.roster, roster);
    if (roster.status != 0) return roster.status;
    const bool json = operands.format == OutputFormat::kJson;
    const Decoded decoded = read_document("check", operands.files);
    if (decoded.status != 0) {
        if (!json || !decoded.error) return decoded.status;
        const int written = print(check_json({}, {}, decoded.error));
        return written != 0 ? written : decoded.status;
    }
    std::vector<CheckOutcome> outcomes;
    std::size_t failed_checks = 0;
    for (const checks::Check& record_check : checks::kChecks) {
        outcomes.push_back({record_check.site.name,
                            admin_cli::runner::failure_of([&] { record_check.body(decoded.records, roster.roster); })});
        if (outcomes.back().stop) ++failed_checks;
    }
    const auto findings = admin_cli::document::convention_findings(decoded.text(), decoded.records, roster.roster);
    std::vector<admin_cli::document::Rule> broken_rules;
    for (const auto& finding : findings) {
        if (broken_rules.empty() || broken_rules.back() != finding.rule) broken_rules.push_back(finding.rule);
    }
    const int status = failed_checks == 0 && broken_rules.empty() ? 0 : 1;
    if (json) {
        const int written = print(check_json(outcomes, findings, std::nullopt));
        return written != 0 ? written : status;
    }
    std::string report;
    for (const CheckOutcome& outcome : outcomes) {
        if (outcome.stop)
            report += shown("check " + std::string(outcome.name) + " failed: " + one_line(*outcome.stop)) + "\n";
    }
    for (const auto& finding : findings) {
        report +=
            shown("convention " + std::string(admin_cli::document::rule_name(finding.rule)) + ": " + finding.message) +
            "\n";
    }
    if (status == 0) {
        report += "every check and convention holds\n";
    } else {
        report += "`" + std::to_string(failed_checks) + "` of `" + std::to_string(checks::kChecks.size()) +
                  "` checks failed, `" + std::to_string(broken_rules.size()) + "` " +
                  (broken_rules.size() == 1 ? "convention" : "conventions") + " broken\n";
    }
    const int written = print(report);
    return written != 0 ? written : status;
}

int signatures(Arguments arguments) {
    const Operands operands = operands_of("signatures", arguments);
    if (operands.status != 0) return operands.status;
    const Document document = read_text("signatures", operands.files);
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

std::string diff_json(const std::vector<admin_cli::document::Change>& changes) {
    using admin_cli::document::Change;
    using admin_cli::json::Layout;
    std::string out;
    {
        admin_cli::json::ObjectWriter report(out, Layout::kIndented);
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
    out += '\n';
    return out;
}

// A decoded document as the week pages show it.
admin_cli::document::WeekDocument week_document(std::string_view name, const Decoded& decoded, checks::Roster roster) {
    return {name, decoded.text(), &decoded.records,
            admin_cli::document::entry_blocks(decoded.text(), decoded.records.size()), roster};
}

int week(Arguments arguments) {
    const Operands operands = operands_of("week", arguments);
    if (operands.status != 0) return operands.status;
    LoadedRoster roster;
    load_roster(operands.roster, roster);
    if (roster.status != 0) return roster.status;
    const Decoded decoded = read_document("week", operands.files);
    if (decoded.status != 0) return decoded.status;
    return print(admin_cli::document::week_page(week_document(operands.files[0], decoded, roster.roster)));
}

int diff(Arguments arguments) {
    const Operands operands = operands_of("diff", arguments);
    if (operands.status != 0) return operands.status;
    const std::vector<std::string_view>& files = operands.files;
    if (files.size() != 2) return usage_error("`diff` takes exactly two files, OLD and NEW");
    if (files[0] == "-" && files[1] == "-") return usage_error("`diff` reads standard input for one file only");
    // Only the records are kept: each text is given back once it is read (the week page keeps
    // them, for each document's SHA-256 and blocks).
    const bool html = operands.format == OutputFormat::kHtml;
    Decoded old_document = read_document("diff", Arguments(files).subspan(0, 1));
    if (old_document.status != 0) return 2;
    if (!html) old_document.document.file.release();
    Decoded new_document = read_document("diff", Arguments(files).subspan(1, 1));
    if (new_document.status != 0) return 2;
    if (!html) new_document.document.file.release();
    const auto changes = admin_cli::document::diff_records(old_document.records, new_document.records);
    std::string report;
    if (operands.format == OutputFormat::kJson) {
        report = diff_json(changes);
    } else if (operands.format == OutputFormat::kHtml) {
        report = admin_cli::document::week_diff_page(week_document(files[0], old_document, checks::kRoster),
                                                     week_document(files[1], new_document, checks::kRoster), changes);
    } else {
        for (const auto& change : changes) report += shown(admin_cli::document::change_line(change)) + "\n";
    }
    const int written = print(report);
    return written != 0 ? written : changes.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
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
        if (subcommand.name == arguments[0]) return subcommand.run(Arguments(arguments).subspan(1));
    }
    return usage_error("unknown subcommand `" + std::string(arguments[0]) + "`");
}
