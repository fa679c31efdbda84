// registry_tool's option table and its reader.
#include "options.hpp"

#include <algorithm>
#include <cstdio>

#include "json/error.hpp"
#include "runner/options.hpp"

namespace admin_cli::registry_tool {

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

// Standard input read for one file at most, a FILE or the roster of `--roster -`; else the exit
// status of the usage error, already reported.
int standard_input_usage(std::string_view subcommand, const std::vector<std::string_view>& files,
                         std::optional<std::string_view> roster) {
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

}  // namespace admin_cli::registry_tool
