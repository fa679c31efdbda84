// registry_tool's command line: the options of its subcommands in one table, read into Operands,
// and the usage errors about its operands.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/text_file.hpp"

namespace admin_cli::registry_tool {

using Arguments = std::span<const std::string_view>;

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
    admin_cli::files::ReadBounds bounds;     // `--max-bytes` of every subcommand that reads a file
    bool strict = false;                     // `--strict` of check: warnings fail too
    int status = 0;
};

// The command line of `subcommand` read by the option table: every argument that begins with `-`
// (but a lone `-`) is an option, every other one an operand.
Operands operands_of(std::string_view subcommand, Arguments arguments);

// The options of `subcommand` as the usage text shows them, each group in brackets and followed by
// a space: "[--check | --in-place] ".
std::string options_usage(std::string_view subcommand);

// A usage error: one line that says what is wrong (arguments shown through the display function),
// and where the usage is.
int usage_error(const std::string& message);

// Standard input read for one file at most, a FILE or the roster of `--roster -`; else the exit
// status of the usage error, already reported.
int standard_input_usage(std::string_view subcommand, const std::vector<std::string_view>& files,
                         std::optional<std::string_view> roster = std::nullopt);

// The FILEs of `check` or `format --check`: at least one, standard input at most once (`--roster`
// included); else the exit status of the usage error, already reported.
int files_usage(std::string_view subcommand, const std::vector<std::string_view>& files,
                std::optional<std::string_view> roster = std::nullopt);

// `files` with every FILE named again left out: a file is judged once, where it was first named
// (so its findings, and their fingerprints, stand once in a report).
std::vector<std::string_view> distinct_files(const std::vector<std::string_view>& files);

}  // namespace admin_cli::registry_tool
