// The command-line reader's grammar, its usage lines and its one wording per fault.
//
// Accepted grammar (one argument at a time, left to right):
//   "--"                   every later argument is an operand
//   "--" NAME              a flag, or a value option whose value is the next argument
//   "--" NAME "=" VALUE    a value option with its value attached (an empty VALUE is a value)
//   "-" LETTER             a one-letter flag, or a value option with its value in the next argument
//   "-" LETTER VALUE       a one-letter value option with its value attached
//   anything else          an operand (a lone "-" included)
#include "command_line/command_line.hpp"

#include "json/error.hpp"

namespace admin_cli::command_line {

std::string Option::spelling() const { return (name.size() == 1 ? "-" : "--") + std::string(name); }

std::string Option::shown_value() const {
    if (choices == nullptr) return std::string(value);
    std::string shown;
    for (const std::string_view choice : choices()) shown += (shown.empty() ? "" : "|") + std::string(choice);
    return shown;
}

Argument classify(std::string_view argument) {
    if (argument.size() < 2 || argument[0] != '-') return {Argument::Kind::kOperand, argument, std::nullopt};
    if (argument == "--") return {Argument::Kind::kEndOfOptions, argument, std::nullopt};
    if (argument[1] != '-') {
        const std::string_view letters = argument.substr(1);
        return {Argument::Kind::kLetter, letters, letters.size() > 1 ? std::optional(letters.substr(1)) : std::nullopt};
    }
    const std::string_view body = argument.substr(2);
    const std::size_t equals = body.find('=');
    if (equals == std::string_view::npos) return {Argument::Kind::kLong, body, std::nullopt};
    return {Argument::Kind::kLong, body.substr(0, equals), body.substr(equals + 1)};
}

std::string unknown_option(std::string_view name) { return "Unrecognized option: '" + json::displayable(name) + "'"; }

std::string unwanted_value(const Option& option) {
    return "option `" + option.spelling() + "` does not take an argument";
}

std::string missing_value(const Option& option) { return "option `" + option.spelling() + "` requires an argument"; }

std::string repeated_option(const Option& option) { return "option `" + option.spelling() + "` given more than once"; }

std::optional<std::string> choice_fault(const Option& option, std::string_view value) {
    if (option.choices == nullptr) return std::nullopt;
    const auto choices = option.choices();
    std::string listed;
    for (const std::string_view choice : choices) {
        if (choice == value) return std::nullopt;
        listed += (listed.empty() ? "`" : ", `") + std::string(choice) + "`";
    }
    return "argument for `" + option.spelling() + "` must be one of " + listed + ", got `" + json::displayable(value) +
           "`";
}

void append_usage(std::string& usage, const Option& option) {
    const std::string value = option.shown_value();
    const std::string shown = option.spelling() + (value.empty() ? "" : " " + value);
    if (option.alternative && usage.ends_with("] ")) {
        usage.insert(usage.size() - 2, " | " + shown);
    } else {
        usage += "[" + shown + "] ";
    }
}

}  // namespace admin_cli::command_line
