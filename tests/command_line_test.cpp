// The command-line reader: its grammar, its one wording per fault and the usage line of a table,
// on a small table of its own.
#include "command_line/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace admin_cli::command_line {
namespace {

// Gives the `--shape` row its two choices through `OneOf`; `read_line` prints the chosen one with
// `name_of`.
enum class Shape { kRound, kSquare };

// Any value other than `kRound` prints as "square". It only serves the output of `read_line`.
std::string_view name_of(Shape shape) { return shape == Shape::kRound ? "round" : "square"; }

// The rows write what they read into this target. The optional fields tell "not given" from "given
// empty": `--count=` yields a present, empty count, which prints as "count=".
struct Read {
    std::vector<std::string> operands;
    std::vector<std::string> tags;
    bool loud = false;
    bool quick = false;
    std::optional<Shape> shape;
    std::optional<std::string> count;
};

using Setting = std::optional<std::string>;

using Shapes = OneOf<Shape::kRound, Shape::kSquare>;

// `--loud` may be given repeatedly without fault, while `--count` and `--shape` given twice are
// faults. The usage test shows `--quick` joined to `--loud` as alternatives and `-T` named only by
// its short form; `--T` is unrecognized.
constexpr Row<Read> kRows[] = {
    {{"loud", 'l'}, raise<&Read::loud>},
    {{"quick", 0, {}, nullptr, false, true}, raise<&Read::quick>},
    {{"shape", 0, {}, Shapes::names},
     [](Read& read, std::string_view value) -> Setting {
         // No check here: the reader has already refused any value outside `Shapes::names`, case
         // by case ("Round" and "" are faults). So `of` only meets `round` or `square`.
         read.shape = Shapes::of(value);
         return std::nullopt;
     }},
    {{"count", 'n', "N"},
     [](Read& read, std::string_view value) -> Setting {
         // A returned text becomes the reader's fault, and reading stops there. `--count 0 --frob`
         // reports this text, not the unknown option after it.
         if (value == "0") return "argument for `--count` must not be 0";
         // The value is copied into a string, so the read result does not hang on the argument's
         // storage.
         read.count = std::string(value);
         return std::nullopt;
     }},
    {{"T", 'T', "TAG", nullptr, true},
     [](Read& read, std::string_view value) -> Setting {
         // Tags accumulate, so `-Ta -T b` keeps both in the order given.
         read.tags.emplace_back(value);
         return std::nullopt;
     }},
};

// A second table, read after the first: its rows answer only to names the first does not hold.
constexpr Row<Read> kMoreRows[] = {
    {{"loud"}, [](Read&, std::string_view) -> Setting { return "the second table's `--loud`"; }},
    {{"help", 'h'}, raise<&Read::quick>},
};

// "ok: <what was read>" or "error: <fault>", so that one comparison shows everything.
std::string read_line(const std::vector<std::string_view>& arguments) {
    // A fresh target for each call, so no case sees another's options.
    Read read;
    // Operands include a lone `-` and everything after `--`, in their order.
    const auto operand = [](Read& target, std::string_view argument) { target.operands.emplace_back(argument); };
    // Both tables are passed together. `-h` answers only in the second one, and a fault comes back
    // as the text that is prefixed with "error: ".
    if (auto fault = command_line::read<Read>(arguments, {kRows, kMoreRows}, read, operand)) return "error: " + *fault;
    // The output order is fixed: operands, tags, flags, shape, count. An expected string follows
    // this order whatever the order of the arguments.
    std::string out = "ok:";
    for (const std::string& operand_read : read.operands) out += " [" + operand_read + "]";
    for (const std::string& tag : read.tags) out += " tag=" + tag;
    if (read.loud) out += " loud";
    if (read.quick) out += " quick";
    if (read.shape) out += " shape=" + std::string(name_of(*read.shape));
    if (read.count) out += " count=" + *read.count;
    return out;
}

TEST(CommandLine, ReadsOptionsAndOperands) {
    const struct {
        std::vector<std::string_view> arguments;
        std::string expected;
    } cases[] = {
        {{}, "ok:"},
        {{"a", "-", "b"}, "ok: [a] [-] [b]"},
        {{"--loud", "-l", "--loud"}, "ok: loud"},
        {{"--shape", "square", "x"}, "ok: [x] shape=square"},
        {{"--shape=round"}, "ok: shape=round"},
        {{"--count", "--loud"}, "ok: count=--loud"},
        {{"--count="}, "ok: count="},
        {{"-n", "3"}, "ok: count=3"},
        {{"-n3"}, "ok: count=3"},
        {{"-Ta", "-T", "b"}, "ok: tag=a tag=b"},
        {{"--", "--loud", "-n"}, "ok: [--loud] [-n]"},
        {{"-h"}, "ok: quick"},
    };
    // The expected text is streamed as the label, so a failing case is found by what it should
    // read.
    for (const auto& c : cases) EXPECT_EQ(read_line(c.arguments), c.expected) << c.expected;
}

TEST(CommandLine, SaysEachFaultOneWayAndStopsAtTheFirst) {
    const struct {
        std::vector<std::string_view> arguments;
        std::string expected;
    } cases[] = {
        {{"--frob"}, "error: Unrecognized option: 'frob'"},
        {{"--frob=1"}, "error: Unrecognized option: 'frob'"},
        {{"-x"}, "error: Unrecognized option: 'x'"},
        {{"--T", "a"}, "error: Unrecognized option: 'T'"},
        {{"-lh"}, "error: Unrecognized option: 'lh'"},
        {{"--=x"}, "error: Unrecognized option: ''"},
        {{"--bogus\xe2\x80\xae"}, "error: Unrecognized option: 'bogus\\u{202e}'"},
        {{"--loud=yes"}, "error: option `--loud` does not take an argument"},
        {{"--count"}, "error: option `--count` requires an argument"},
        {{"-n"}, "error: option `--count` requires an argument"},
        {{"-T"}, "error: option `-T` requires an argument"},
        {{"--count", "1", "-n", "2"}, "error: option `--count` given more than once"},
        {{"--shape", "round", "--shape=round"}, "error: option `--shape` given more than once"},
        {{"--shape", "oval"}, "error: argument for `--shape` must be one of `round`, `square`, got `oval`"},
        {{"--shape", "Round"}, "error: argument for `--shape` must be one of `round`, `square`, got `Round`"},
        {{"--shape="}, "error: argument for `--shape` must be one of `round`, `square`, got ``"},
        {{"--count", "0"}, "error: argument for `--count` must not be 0"},
        {{"--frob", "--count"}, "error: Unrecognized option: 'frob'"},
        {{"--count", "0", "--frob"}, "error: argument for `--count` must not be 0"},
    };
    // The last two cases show that only the first fault in argument order is reported.
    for (const auto& c : cases) EXPECT_EQ(read_line(c.arguments), c.expected) << c.expected;
}

TEST(CommandLine, UsageShowsEachRowInBracketsAndAlternativesTogether) {
    // Each row's usage ends with a space, so the whole line does too. `-T` is shown by its short
    // name because its row names no long form.
    EXPECT_EQ(usage_of<Read>(kRows), "[--loud | --quick] [--shape round|square] [--count N] [-T TAG] ");
    // An empty table gives an empty usage, not a lone space.
    EXPECT_EQ(usage_of<Read>(std::span<const Row<Read>>()), "");
}

}  // namespace
}  // namespace admin_cli::command_line
