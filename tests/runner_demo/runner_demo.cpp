// A demonstration suite in the shape of the real one: three checks under the real names, of which
// the duplicate-name check fails with a stop and the roster check prints.
#include <array>
#include <iostream>

#include "runner/runner.hpp"
#include "runner/stop.hpp"

namespace {

using admin_cli::runner::CheckDescriptor;

std::optional<std::string> unknown_day() { return std::nullopt; }

std::optional<std::string> roster() {
    std::cout << "checked 24 restaurants\n";
    return std::nullopt;
}

std::optional<std::string> duplicates() {
    admin_cli::runner::stop("duplicate restaurant name: Pizza Roma");
}

constexpr std::string_view kFile = "src/services/restaurant.cpp";

const std::array<CheckDescriptor, 3> kChecks{{
    {.name = "services::restaurant::tests::only_alibaba_has_an_unknown_day_in_the_phase_1_schedule",
     .source_file = kFile, .start_line = 221, .start_column = 8, .end_line = 221, .end_column = 63,
     .entry = unknown_day},
    {.name = "services::restaurant::tests::registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data",
     .source_file = kFile, .start_line = 159, .start_column = 8, .end_line = 159, .end_column = 79,
     .entry = roster},
    {.name = "services::restaurant::tests::registry_has_no_duplicate_restaurant_names",
     .source_file = kFile, .start_line = 208, .start_column = 8, .end_line = 208, .end_column = 50,
     .entry = duplicates},
}};

}  // namespace

int main(int argc, char** argv) { return admin_cli::runner::run(argc, argv, kChecks); }
