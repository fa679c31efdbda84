// One reader of command lines for both programs: a table of option rows (name, the value the usage
// shows, its choices, a setter), read left to right into a target, with one wording per fault.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace admin_cli::command_line {

// The only values an option accepts, in the order its messages and usage list them.
using Choices = std::span<const std::string_view> (*)();

// The values of one enum that an option chooses among, named by the enum's own name_of: `names`
// are a row's choices, `of` the value that a name chooses.
template <auto kFirst, auto... kRest>
struct OneOf {
    using Value = decltype(kFirst);

    static std::span<const std::string_view> names() {
        static const std::array<std::string_view, 1 + sizeof...(kRest)> kNames{name_of(kFirst), name_of(kRest)...};
        return kNames;
    }

    // The value named `text`; the first one when none is (the reader checks a row's choices
    // before its setter sees the value).
    static Value of(std::string_view text) {
        Value chosen = kFirst;
        (void)((text == name_of(kRest) ? (chosen = kRest, true) : false) || ...);
        return chosen;
    }
};

// Sets a target's field from an option's value (empty for a flag); returns the message of a value
// that it refuses, or nothing.
template <class Target>
using Setter = std::optional<std::string> (*)(Target& target, std::string_view value);

// A flag's setter: sets the boolean field `kField` of its target.
template <auto kField>
std::optional<std::string> raise(auto& target, std::string_view) {
    target.*kField = true;
    return std::nullopt;
}

// What an option is, apart from what it sets. One with a `value` or `choices` takes a value,
// attached (`--name=VALUE`, `-LVALUE`) or as the next argument; any other is a flag, which may be
// repeated.
struct Option {
    std::string_view name;        // long name without hyphens; a one-letter name is spelt `-N` only
    char letter = 0;              // one-letter spelling (`-q`), or 0
    std::string_view value = {};  // what the usage shows for the value ("N"); empty for a flag or choices
    Choices choices = nullptr;    // the only values accepted, or null
    bool repeatable = false;      // a value option that may be given more than once
    bool alternative = false;     // shown in the usage as an alternative to the option before it

    [[nodiscard]] bool takes_value() const noexcept { return !value.empty() || choices != nullptr; }
    // `--name`, or `-N` for a one-letter name.
    [[nodiscard]] std::string spelling() const;
    // What the usage shows of the value: `value`, or the choices joined by `|`.
    [[nodiscard]] std::string shown_value() const;
};

// One row of an option table: the option and what sets it in the target.
template <class Target>
struct Row {
    Option option;
    Setter<Target> set;
};

// What the reader makes of one argument: an operand (a lone `-` included), the end of the options
// (`--`), or an option by its long name (`--NAME`, `--NAME=VALUE`) or its letter (`-L...`).
struct Argument {
    enum class Kind { kOperand, kEndOfOptions, kLong, kLetter } kind;
    std::string_view name;                  // kLong: the name; kLetter: the letter and what follows it
    std::optional<std::string_view> value;  // kLong: after `=`; kLetter: what follows the letter
};
[[nodiscard]] Argument classify(std::string_view argument);

// The one wording of each fault of a command line: an option that no row names (`name` as given,
// without its hyphens), a flag given a value, a value option without one, a value option given
// again; choice_fault: a value that is none of its option's choices (nothing when it is one, or
// when the option has none). Text from the command line is shown through json::displayable.
[[nodiscard]] std::string unknown_option(std::string_view name);
[[nodiscard]] std::string unwanted_value(const Option& option);
[[nodiscard]] std::string missing_value(const Option& option);
[[nodiscard]] std::string repeated_option(const Option& option);
[[nodiscard]] std::optional<std::string> choice_fault(const Option& option, std::string_view value);

// Appends `option` to a usage line of options, each group in brackets and followed by a space:
// "[--check | --in-place] [--format text|json] ".
void append_usage(std::string& usage, const Option& option);

// The usage of `rows` as append_usage writes it.
template <class Target>
std::string usage_of(std::span<const Row<Target>> rows) {
    std::string usage;
    for (const Row<Target>& row : rows) append_usage(usage, row.option);
    return usage;
}

// Reads `arguments` (those after the program's or subcommand's name) into `target`, left to right:
// options by the rows of `tables` (the first that names an option wins), every other argument an
// operand, given to `operand` (and every one after a lone `--`; a lone `-` is an operand). Each
// value option may be given once unless it is repeatable. Returns the first fault met, from the
// reader or a setter, or nothing; the target holds what was read up to there.
template <class Target>
std::optional<std::string> read(std::span<const std::string_view> arguments,
                                std::initializer_list<std::span<const Row<Target>>> tables, Target& target,
                                void (*operand)(Target& target, std::string_view argument));

// ---- implementation

namespace detail {

template <class Target>
const Row<Target>* find(std::initializer_list<std::span<const Row<Target>>> tables, const Argument& argument) {
    for (const auto table : tables) {
        for (const Row<Target>& row : table) {
            const bool named = argument.kind == Argument::Kind::kLong
                                   ? row.option.name.size() > 1 && row.option.name == argument.name
                                   : row.option.letter != 0 && row.option.letter == argument.name[0];
            if (named) return &row;
        }
    }
    return nullptr;
}

}  // namespace detail

template <class Target>
std::optional<std::string> read(std::span<const std::string_view> arguments,
                                std::initializer_list<std::span<const Row<Target>>> tables, Target& target,
                                void (*operand)(Target& target, std::string_view argument)) {
    std::vector<const Row<Target>*> given;  // value options already given
    bool only_operands = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        Argument argument = classify(arguments[i]);
        if (only_operands || argument.kind == Argument::Kind::kOperand) {
            operand(target, arguments[i]);
            continue;
        }
        if (argument.kind == Argument::Kind::kEndOfOptions) {
            only_operands = true;
            continue;
        }
        const Row<Target>* row = detail::find(tables, argument);
        const Option option = row != nullptr ? row->option : Option{};
        // `-qh`: a flag's letter with more after it names no option.
        const bool letter_with_more =
            argument.kind == Argument::Kind::kLetter && argument.value && !option.takes_value();
        if (row == nullptr || letter_with_more) return unknown_option(argument.name);
        if (!option.takes_value() && argument.value) return unwanted_value(option);
        if (option.takes_value() && !argument.value) {
            if (i + 1 == arguments.size()) return missing_value(option);
            argument.value = arguments[++i];
        }
        if (option.takes_value() && !option.repeatable) {
            for (const Row<Target>* before : given) {
                if (before == row) return repeated_option(option);
            }
            given.push_back(row);
        }
        if (auto fault = choice_fault(option, argument.value.value_or(""))) return fault;
        if (auto fault = row->set(target, argument.value.value_or(""))) return fault;
    }
    return std::nullopt;
}

}  // namespace admin_cli::command_line
