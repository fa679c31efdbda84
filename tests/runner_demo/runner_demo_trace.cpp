// A demonstration suite whose checks stop in their own body or one call deeper, for the tests of
// stack traces. Its functions have external linkage and stay out of line, so that each is a frame
// of its own with a name; the comments `// stops:` and `// calls:` mark the lines a trace shows.
#include <array>
#include <optional>
#include <string>

#include "runner/runner.hpp"
#include "runner/stop.hpp"

namespace demo_trace {

using Result = std::optional<std::string>;

// Read at run time, so that no stop is decided by the compiler.
volatile int tables = 3;

[[gnu::noinline]] void count_tables(int wanted) {
    admin_cli::runner::assert_eq(tables + 0, wanted, "table count");  // stops: count_tables
}

Result stops_in_a_helper() {
    count_tables(4);  // calls: stops_in_a_helper
    return std::nullopt;
}

Result stops_in_the_check() {
    admin_cli::runner::assert_that(tables > 5, "too few tables");  // stops: stops_in_the_check
    return std::nullopt;
}

// Always inlined: the trace shows it as a frame of its own from the debug information.
[[gnu::always_inline]] inline void count_chairs(int wanted) {
    admin_cli::runner::assert_eq(tables * 4, wanted, "chair count");  // stops: count_chairs
}

Result stops_in_an_inlined_helper() {
    count_chairs(16);  // calls: stops_in_an_inlined_helper
    return std::nullopt;
}

}  // namespace demo_trace

namespace {

constexpr std::string_view kFile = "tests/runner_demo/runner_demo_trace.cpp";

const std::array<admin_cli::runner::CheckDescriptor, 3> kChecks{{
    {.name = "demo::trace::stops_in_a_helper", .source_file = kFile, .start_line = 22, .start_column = 8,
     .end_line = 22, .end_column = 25, .entry = demo_trace::stops_in_a_helper},
    {.name = "demo::trace::stops_in_an_inlined_helper", .source_file = kFile, .start_line = 37, .start_column = 8,
     .end_line = 37, .end_column = 34, .entry = demo_trace::stops_in_an_inlined_helper},
    {.name = "demo::trace::stops_in_the_check", .source_file = kFile, .start_line = 27, .start_column = 8,
     .end_line = 27, .end_column = 26, .entry = demo_trace::stops_in_the_check},
}};

}  // namespace

int main(int argc, char** argv) { return admin_cli::runner::run(argc, argv, kChecks); }
