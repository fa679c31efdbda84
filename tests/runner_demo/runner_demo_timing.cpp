// A demonstration suite of three checks that take different times, so that their finishing order
// differs from the table order, for the tests of result order and time limits.
#include <array>
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "runner/runner.hpp"

namespace {

using admin_cli::runner::CheckDescriptor;

std::optional<std::string> slow() {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    return std::nullopt;
}

std::optional<std::string> medium() {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return std::nullopt;
}

// Prints the OS name of its own thread.
std::optional<std::string> quick() {
    std::ifstream comm("/proc/thread-self/comm");
    std::string name;
    std::getline(comm, name);
    std::cout << "thread name: " << name << "\n";
    return std::nullopt;
}

constexpr std::string_view kFile = "tests/runner_demo/runner_demo_timing.cpp";

const std::array<CheckDescriptor, 3> kChecks{{
    {.name = "services::demo::timing::a_slow", .source_file = kFile, .start_line = 16, .start_column = 28,
     .end_line = 16, .end_column = 32, .entry = slow},
    {.name = "services::demo::timing::b_medium", .source_file = kFile, .start_line = 21, .start_column = 28,
     .end_line = 21, .end_column = 34, .entry = medium},
    {.name = "services::demo::timing::c_quick", .source_file = kFile, .start_line = 27, .start_column = 28,
     .end_line = 27, .end_column = 33, .entry = quick},
}};

}  // namespace

int main(int argc, char** argv) { return admin_cli::runner::run(argc, argv, kChecks); }
