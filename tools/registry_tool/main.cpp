// registry_tool: the operators' companion to the check suite, for preparing a registry document.
// Its subcommands stand in one table that both the usage text and the dispatch walk, and their
// options in another that both the usage text and the one command-line reader walk. Each
// subcommand returns its outcome; main writes its errors, once, and ends with its exit status. Text taken
// from a document is shown through json::displayable, so it cannot send terminal controls.
#include <csignal>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "io.hpp"
#include "json/error.hpp"
#include "options.hpp"
#include "runner/standard_descriptors.hpp"
#include "subcommands.hpp"

namespace {

using namespace admin_cli::registry_tool;

struct Subcommand {
    std::string_view name;
    std::string_view usage;  // the operands and what the subcommand does, for the usage text after the options
    Outcome (*run)(const Operands& operands);
};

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
     "      Code Quality report. `--fix` applies the safe fixes of the findings (the rule list\n"
     "      says which rule's findings have one), in rounds while fixes overlap, the layout last,\n"
     "      rewrites FILE as `format --in-place` does (left alone when nothing changes), then\n"
     "      reports what remains of the result, with its exit status; `--unsafe-fixes` applies\n"
     "      the unsafe ones too (values change: the roster's value, a name's spaces). With\n"
     "      `--diff`, nothing is written: the unified diff of what `--fix` would write (for\n"
     "      `patch -p0`) on standard output, exit 1 when it is not empty. Either way standard\n"
     "      error has `FILE: N fixed, M remaining` for each FILE, with\n"
     "      ` (K fixable with --unsafe-fixes)` when K remaining findings have an unsafe fix.",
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
    {"lsp",
     "\n"
     "      Runs a language server (LSP 3.17) for registry documents on standard input and\n"
     "      output, for editors: `check`'s findings (held against the built-in roster or ROSTER)\n"
     "      as diagnostics on every change, formatting to the document layout, fixes as code\n"
     "      actions, a hover of each restaurant's week and an outline. A message above N bytes\n"
     "      (`--max-bytes`) is skipped; a malformed header ends the session. Exit status 0\n"
     "      after `shutdown` and `exit`, 1 otherwise.",
     lsp},
};

// A subcommand's line of the usage text: its name, its options, its operands and what it does.
std::string subcommand_line(const Subcommand& subcommand) {
    return std::string(subcommand.name) + " " + options_usage(subcommand.name) + std::string(subcommand.usage) + "\n";
}

// The end of the usage text: the options of every subcommand and the exit status.
std::string common_usage() {
    std::string common = options_usage("");
    common.pop_back();
    std::string text = "\noptions of every subcommand:\n  " + common + "\n";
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

std::string usage_text() {
    std::string text =
        "usage: registry_tool <subcommand> [arguments]\n"
        "       registry_tool --help | --version\n"
        "\n"
        "subcommands:\n";
    for (const Subcommand& subcommand : kSubcommands) text += "  " + subcommand_line(subcommand);
    return text + common_usage();
}

// `registry_tool SUBCOMMAND --help`: the subcommand's line of the usage text, then its end.
std::string subcommand_usage(const Subcommand& subcommand) {
    return "usage: registry_tool " + subcommand_line(subcommand) + common_usage();
}

// Writes `errors` on standard error, each once, in order.
void write_errors(const std::vector<Error>& errors) {
    for (const Error& error : errors) std::fprintf(stderr, "error: %s", error.text.c_str());
}

// Writes the errors of `outcome`; returns its exit status.
int finish(const Outcome& outcome) {
    write_errors(outcome.errors);
    return static_cast<int>(outcome.exit);
}

// `subcommand` on its command line, `arguments`: its usage under `--help`, else its run.
Outcome run(const Subcommand& subcommand, Arguments arguments) {
    Operands operands;
    if (auto fault = operands_of(subcommand.name, arguments, operands)) return usage_error(*fault);
    if (operands.help) return print(subcommand_usage(subcommand));
    return subcommand.run(operands);
}

// `subcommand` run to its exit status. Running out of memory anywhere ends the run with a
// message, not an abort; the stack is unwound first, so a temporary file of `format --in-place`
// is gone and memory is back.
int run_to_the_end(const Subcommand& subcommand, Arguments arguments) {
    std::string_view at_work;  // the FILE that the run worked on when memory ran out
    try {
        return finish(run(subcommand, arguments));
    } catch (const OutOfMemory& out_of_memory) {
        write_errors(out_of_memory.earlier);
        at_work = out_of_memory.file;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Showing the name takes memory too: without it, the line still says what happened.
    std::string file;
    try {
        file = admin_cli::json::displayable(at_work);
    } catch (const std::bad_alloc&) {
    }
    std::fprintf(stderr, "error: out of memory%s%s\n", file.empty() ? "" : " while reading ", file.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    admin_cli::runner::reserve_standard_descriptors();
    // A closed pipe on standard output must show up as a write error (exit 2), not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (arguments.empty()) return finish(usage_error("no subcommand given"));
    if (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "--version") {
        if (arguments.size() > 1) {
            return finish(usage_error("`" + std::string(arguments[0]) + "` takes no arguments, got `" +
                                      std::string(arguments[1]) + "`"));
        }
        return finish(print(arguments[0] == "--version" ? "registry_tool " ADMIN_CLI_VERSION "\n" : usage_text()));
    }
    for (const Subcommand& subcommand : kSubcommands) {
        if (subcommand.name == arguments[0]) return run_to_the_end(subcommand, Arguments(arguments).subspan(1));
    }
    return finish(usage_error("unknown subcommand `" + std::string(arguments[0]) + "`"));
}
