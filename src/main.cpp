// The check suite's entry point: the check table, handed to the runner with the command line.
#include <array>

#include "runner/check.hpp"
#include "runner/runner.hpp"
#include "services/restaurant.hpp"

namespace {

namespace checks = admin_cli::services::restaurant::tests;
using admin_cli::runner::CheckDescriptor;

constexpr std::string_view kCheckSource = "src/services/restaurant.cpp";

// A descriptor of a unit check declared in the check module. `line` and `column` locate the check
// function's name in kCheckSource; `length` is the name's length.
constexpr CheckDescriptor unit_check(std::string_view name, std::uint32_t line, std::uint32_t column,
                                     std::uint32_t length, admin_cli::runner::EntryFunction entry) {
    CheckDescriptor check;
    check.name = name;
    check.source_file = kCheckSource;
    check.start_line = line;
    check.start_column = column;
    check.end_line = line;
    check.end_column = column + length;
    check.entry = entry;
    return check;
}

// In byte order of the full check names, which is the order in which checks start and are listed.
constexpr std::array kChecks = {
    unit_check("services::restaurant::tests::only_alibaba_has_an_unknown_day_in_the_phase_1_schedule", 173, 6, 55,
               []() -> std::optional<std::string> {
                   checks::only_alibaba_has_an_unknown_day_in_the_phase_1_schedule();
                   return std::nullopt;
               }),
    unit_check("services::restaurant::tests::registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data",
               177, 6, 71,
               []() -> std::optional<std::string> {
                   checks::registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data();
                   return std::nullopt;
               }),
    unit_check("services::restaurant::tests::registry_has_no_duplicate_restaurant_names", 171, 6, 42,
               []() -> std::optional<std::string> {
                   checks::registry_has_no_duplicate_restaurant_names();
                   return std::nullopt;
               }),
};

}  // namespace

int main(int argc, char** argv) { return admin_cli::runner::run(argc, argv, kChecks); }
