// A demonstration suite of checks that throw in odd ways, for the runner's tests: something that
// is not a standard exception, a destructor that throws (on its own, and while a stop unwinds),
// and an exception that leaves a noexcept function. The last two end the process through
// std::terminate, as C++ requires; the others are ordinary failures. One more ends it by abort().
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "runner/runner.hpp"
#include "runner/stop.hpp"

namespace {

using admin_cli::runner::CheckDescriptor;
using Result = std::optional<std::string>;

// Throws from its destructor, which is declared as allowed to.
struct ThrowsOnDestruction {
    ~ThrowsOnDestruction() noexcept(false) { throw std::runtime_error("thrown by a destructor"); }
};

Result throws_int() {
    std::cout << "about to throw 42\n";
    throw 42;
}

Result throws_from_destructor() {
    std::cout << "leaving the scope\n";
    { ThrowsOnDestruction guard; }
    return std::nullopt;
}

Result throws_during_unwinding() {
    std::cout << "stopping with a guard alive\n";
    ThrowsOnDestruction guard;
    admin_cli::runner::stop("the first failure");
}

void raise() { throw std::runtime_error("thrown out of a noexcept function"); }
void never_throws() noexcept { raise(); }

Result throws_from_noexcept() {
    never_throws();
    return std::nullopt;
}

Result passes() {
    std::cout << "fine\n";
    return std::nullopt;
}

// Writes through the stream and to standard error, then ends the process as a failed assert()
// would: what it wrote must still reach standard error.
Result writes_then_aborts() {
    std::cout << "stream words\n";
    std::fputs("raw words\n", stderr);
    std::abort();
}

constexpr std::string_view kFile = "tests/runner_demo/runner_demo_odd_throws.cpp";

const std::array<CheckDescriptor, 6> kChecks{{
    {.name = "services::demo::odd::passes", .source_file = kFile, .start_line = 47, .start_column = 8,
     .end_line = 47, .end_column = 14, .entry = passes},
    {.name = "services::demo::odd::throws_during_unwinding", .source_file = kFile, .start_line = 33,
     .start_column = 8, .end_line = 33, .end_column = 31, .entry = throws_during_unwinding},
    {.name = "services::demo::odd::throws_from_destructor", .source_file = kFile, .start_line = 27,
     .start_column = 8, .end_line = 27, .end_column = 30, .entry = throws_from_destructor},
    {.name = "services::demo::odd::throws_from_noexcept", .source_file = kFile, .start_line = 42,
     .start_column = 8, .end_line = 42, .end_column = 28, .entry = throws_from_noexcept},
    {.name = "services::demo::odd::throws_int", .source_file = kFile, .start_line = 22, .start_column = 8,
     .end_line = 22, .end_column = 18, .entry = throws_int},
    {.name = "services::demo::odd::writes_then_aborts", .source_file = kFile, .start_line = 54, .start_column = 8,
     .end_line = 54, .end_column = 26, .entry = writes_then_aborts},
}};

}  // namespace

int main(int argc, char** argv) { return admin_cli::runner::run(argc, argv, kChecks); }
