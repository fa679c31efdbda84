// A demonstration suite of two checks that print heavily at the same moment, through std::cout,
// std::cerr and the runner's print helper, for the tests of output capture.
#include <array>
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "runner/capture.hpp"
#include "runner/runner.hpp"

namespace {

using admin_cli::runner::CheckDescriptor;

constexpr int kLines = 300;
std::atomic<int> g_started{0};

// Waits (a bounded time, so that one thread at a time still ends) until both checks run, then
// writes kLines lines that name the check.
std::optional<std::string> chatter(std::string_view tag) {
    g_started.fetch_add(1);
    for (int i = 0; i < 2000 && g_started.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < kLines; ++i) {
        std::string line = std::string(tag) + " " + std::to_string(i) + "\n";
        switch (i % 3) {
            case 0: std::cout << tag << ' ' << i << '\n'; break;
            case 1: std::cerr << line; break;
            default: admin_cli::runner::print(line); break;
        }
        if (i % 50 == 0) std::this_thread::yield();
    }
    return std::nullopt;
}

std::optional<std::string> first() { return chatter("first"); }
std::optional<std::string> second() { return chatter("second"); }

constexpr std::string_view kFile = "tests/runner_demo/runner_demo_chatty.cpp";

const std::array<CheckDescriptor, 2> kChecks{{
    {.name = "services::demo::chatty::first", .source_file = kFile, .start_line = 36, .start_column = 29,
     .end_line = 36, .end_column = 34, .entry = first},
    {.name = "services::demo::chatty::second", .source_file = kFile, .start_line = 37, .start_column = 29,
     .end_line = 37, .end_column = 35, .entry = second},
}};

}  // namespace

int main(int argc, char** argv) { return admin_cli::runner::run(argc, argv, kChecks); }
