// Check descriptors: the fixed registration record of one check, as the runner lists, selects
// and runs it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace admin_cli::runner {

enum class ExpectedOutcome { kMustReturn, kMustStop, kMustStopWithText };
enum class CheckKind { kUnit, kIntegration, kDocumentation };

// The names that the JSON listing shows: "must_return", "must_stop", "must_stop_with_text".
constexpr std::string_view name_of(ExpectedOutcome expected) {
    switch (expected) {
        case ExpectedOutcome::kMustReturn: return "must_return";
        case ExpectedOutcome::kMustStop: return "must_stop";
        case ExpectedOutcome::kMustStopWithText: return "must_stop_with_text";
    }
    return {};
}

// The names that the JSON listing shows: "unit", "integration", "documentation".
constexpr std::string_view name_of(CheckKind kind) {
    switch (kind) {
        case CheckKind::kUnit: return "unit";
        case CheckKind::kIntegration: return "integration";
        case CheckKind::kDocumentation: return "documentation";
    }
    return {};
}

// Runs the check: returns nothing on success or a failure text. A check may also fail by throwing
// (a Stop or any other exception); the runner catches both.
using EntryFunction = std::optional<std::string> (*)();

// Every field has a default, so that a table may name only the fields that differ (designated
// initialisers then draw no missing-initialiser warning).
struct CheckDescriptor {
    std::string_view name = {};  // full check name, e.g. "services::restaurant::tests::..."
    bool ignored = false;
    std::optional<std::string_view> ignore_message = {};
    std::string_view source_file = {};  // relative to the project root
    std::uint32_t start_line = 0;
    std::uint32_t start_column = 0;
    std::uint32_t end_line = 0;
    std::uint32_t end_column = 0;  // one past the name's last character
    ExpectedOutcome expected = ExpectedOutcome::kMustReturn;
    std::string_view expected_text = {};  // for kMustStopWithText
    bool compile_fail = false;
    bool no_run = false;
    CheckKind kind = CheckKind::kUnit;
    EntryFunction entry = nullptr;
};

using CheckTable = std::span<const CheckDescriptor>;

// Where a check is declared, as the build finds it in the source: the full check name, the file
// (relative to the project root) and the span of the check function's name on its line.
struct CheckSite {
    std::string_view name;
    std::string_view source_file;
    std::uint32_t line = 0;
    std::uint32_t start_column = 0;
    std::uint32_t end_column = 0;  // one past the name's last character
};

// The descriptor of a unit check that must return, declared at `site`, run by `entry`.
constexpr CheckDescriptor unit_check(const CheckSite& site, EntryFunction entry) {
    CheckDescriptor check;
    check.name = site.name;
    check.source_file = site.source_file;
    check.start_line = site.line;
    check.start_column = site.start_column;
    check.end_line = site.line;
    check.end_column = site.end_column;
    check.entry = entry;
    return check;
}

}  // namespace admin_cli::runner
