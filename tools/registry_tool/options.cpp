// registry_tool's option table, read by command_line::read (its grammar is there): an option with
// a value takes it attached (`--format=json`) or as the next argument and may be given once, a flag
// may be repeated, and every other argument is an operand.
#include "options.hpp"

#include <algorithm>
#include <vector>

#include "command_line/command_line.hpp"
#include "runner/options.hpp"

namespace admin_cli::registry_tool {
namespace {

using Row = command_line::Row<Operands>;
using Setting = std::optional<std::string>;

// An option of the table: the subcommand it belongs to (empty: every subcommand) and its row.
struct OptionRow {
    std::string_view subcommand;
    Row row;
};

Setting set_format(Operands& operands, std::string_view value) {
    using enum OutputFormat;
    operands.format = command_line::OneOf<kText, kJson, kHtml, kSarif, kGithub, kGitlab>::of(value);
    operands.format_given = true;
    return std::nullopt;
}

Setting set_roster(Operands& operands, std::string_view value) {
    operands.roster = value;
    return std::nullopt;
}

Setting set_max_bytes(Operands& operands, std::string_view value) {
    std::size_t bytes = 0;
    std::optional<std::string> error = admin_cli::runner::parse_count(value, "max-bytes", bytes);
    if (!error && bytes == 0) error = "argument for `--max-bytes` must not be 0";
    if (!error) operands.bounds.max_bytes = bytes;
    return error;
}

using command_line::raise;
using FindingsForms = command_line::OneOf<OutputFormat::kText, OutputFormat::kJson, OutputFormat::kSarif,
                                          OutputFormat::kGithub, OutputFormat::kGitlab>;
using DiffForms = command_line::OneOf<OutputFormat::kText, OutputFormat::kJson, OutputFormat::kHtml>;

// The options of every subcommand, in the order that the usage text shows them.
constexpr OptionRow kOptions[] = {
    {"format", {{"check"}, raise<&Operands::check_only>}},
    {"format", {{"in-place", 0, {}, nullptr, false, true}, raise<&Operands::in_place>}},
    {"format", {{"diff", 0, {}, nullptr, false, true}, raise<&Operands::diff>}},
    {"format", {{"format", 0, {}, FindingsForms::names}, set_format}},
    {"check", {{"roster", 0, "ROSTER"}, set_roster}},
    {"check", {{"format", 0, {}, FindingsForms::names}, set_format}},
    {"check", {{"strict"}, raise<&Operands::strict>}},
    {"check", {{"fix"}, raise<&Operands::fix>}},
    {"check", {{"unsafe-fixes"}, raise<&Operands::unsafe_fixes>}},
    {"check", {{"diff"}, raise<&Operands::diff>}},
    {"diff", {{"format", 0, {}, DiffForms::names}, set_format}},
    {"week", {{"roster", 0, "ROSTER"}, set_roster}},
    {"lsp", {{"roster", 0, "ROSTER"}, set_roster}},
    {"", {{"max-bytes", 0, "N"}, set_max_bytes}},
};

// Read with every subcommand's options, not shown among them: the usage text names it apart.
constexpr Row kHelp[] = {{{"help", 'h'}, raise<&Operands::help>}};

// The rows of `subcommand`'s options: its own and those of every subcommand.
std::vector<Row> rows_of(std::string_view subcommand) {
    std::vector<Row> rows;
    for (const OptionRow& option : kOptions) {
        if (option.subcommand == subcommand || option.subcommand.empty()) rows.push_back(option.row);
    }
    return rows;
}

}  // namespace

std::string_view name_of(OutputFormat format) {
    switch (format) {
        case OutputFormat::kText: return "text";
        case OutputFormat::kJson: return "json";
        case OutputFormat::kHtml: return "html";
        case OutputFormat::kSarif: return "sarif";
        case OutputFormat::kGithub: return "github";
        case OutputFormat::kGitlab: return "gitlab";
    }
    return {};
}

std::optional<std::string> operands_of(std::string_view subcommand, Arguments arguments, Operands& operands) {
    const std::vector<Row> rows = rows_of(subcommand);
    const auto operand = [](Operands& read, std::string_view argument) { read.files.push_back(argument); };
    return command_line::read<Operands>(arguments, {rows, kHelp}, operands, operand);
}

std::string options_usage(std::string_view subcommand) {
    std::string text;
    for (const OptionRow& option : kOptions) {
        if (option.subcommand == subcommand) command_line::append_usage(text, option.row.option);
    }
    return text;
}

std::optional<std::string> one_file_usage(std::string_view subcommand, const std::vector<std::string_view>& files) {
    if (files.size() == 1) return std::nullopt;
    return "`" + std::string(subcommand) + "` takes exactly one FILE";
}

std::optional<std::string> standard_input_usage(std::string_view subcommand, const std::vector<std::string_view>& files,
                                                std::optional<std::string_view> roster) {
    const auto readers = std::count(files.begin(), files.end(), std::string_view("-")) + (roster == "-" ? 1 : 0);
    if (readers <= 1) return std::nullopt;
    return "`" + std::string(subcommand) + "` reads standard input for one file only";
}

std::optional<std::string> files_usage(std::string_view subcommand, const std::vector<std::string_view>& files,
                                       std::optional<std::string_view> roster) {
    if (files.empty()) return "`" + std::string(subcommand) + "` takes one or more FILEs";
    return standard_input_usage(subcommand, files, roster);
}

std::vector<std::string_view> distinct_files(const std::vector<std::string_view>& files) {
    std::vector<std::string_view> distinct;
    for (const std::string_view file : files) {
        if (std::find(distinct.begin(), distinct.end(), file) == distinct.end()) distinct.push_back(file);
    }
    return distinct;
}

}  // namespace admin_cli::registry_tool
