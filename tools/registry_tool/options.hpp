// registry_tool's command line: the options of its subcommands in one table, read by the one
// command-line reader into Operands, and the usage errors about its operands.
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

// The word of `--format`: "text", "json", "html", "sarif", "github", "gitlab".
[[nodiscard]] std::string_view name_of(OutputFormat format);

// A subcommand's command line: its options and its operands.
struct Operands {
    std::vector<std::string_view> files;        // every argument that is not an option (`-` included), in order
    OutputFormat format = OutputFormat::kText;  // `--format` of check, format and diff
    bool format_given = false;
    bool check_only = false;                 // `--check` of format
    bool in_place = false;                   // `--in-place` of format
    bool diff = false;                       // `--diff` of format and of check with `--fix`
    bool fix = false;                        // `--fix` of check: the findings' fixes applied
    bool unsafe_fixes = false;               // `--unsafe-fixes` of check with `--fix`: the unsafe ones too
    std::optional<std::string_view> roster;  // `--roster` of check, week and lsp
    admin_cli::files::ReadBounds bounds;     // `--max-bytes` of every subcommand that reads a file
    bool strict = false;                     // `--strict` of check: warnings fail too
    bool help = false;                       // `--help` of every subcommand: its usage instead of a run
};

// The command line of `subcommand` read by its rows of the option table and those of every
// subcommand: the operands, or the fault of the first argument that is wrong (as the reader and
// the runner word it).
[[nodiscard]] std::optional<std::string> operands_of(std::string_view subcommand, Arguments arguments,
                                                     Operands& operands);

// The options of `subcommand` (empty: those of every subcommand) as the usage text shows them,
// each group in brackets and followed by a space: "[--check | --in-place] ".
[[nodiscard]] std::string options_usage(std::string_view subcommand);

// The one FILE of `subcommand`, or the message of the usage error when `files` holds another count.
[[nodiscard]] std::optional<std::string> one_file_usage(std::string_view subcommand,
                                                        const std::vector<std::string_view>& files);

// Standard input read for one file at most, a FILE or the roster of `--roster -`; else the
// message of the usage error.
[[nodiscard]] std::optional<std::string> standard_input_usage(std::string_view subcommand,
                                                              const std::vector<std::string_view>& files,
                                                              std::optional<std::string_view> roster = std::nullopt);

// The FILEs of `check` or `format --check`: at least one, standard input at most once (`--roster`
// included); else the message of the usage error.
[[nodiscard]] std::optional<std::string> files_usage(std::string_view subcommand,
                                                     const std::vector<std::string_view>& files,
                                                     std::optional<std::string_view> roster = std::nullopt);

// `files` with every FILE named again left out: a file is judged once, where it was first named
// (so its findings, and their fingerprints, stand once in a report).
[[nodiscard]] std::vector<std::string_view> distinct_files(const std::vector<std::string_view>& files);

}  // namespace admin_cli::registry_tool
