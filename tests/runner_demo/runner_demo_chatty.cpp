// A demonstration suite of checks that print heavily at the same moment, through std::cout,
// std::cerr and the runner's print helper, and past them, for the tests of output capture.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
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

// Quick checks that end, one after another, while another writes one character at a time through
// C stdio (whose lock the runner's console also takes), so that a result line written in pieces
// would be cut by them.
constexpr int kQuick = 8;
std::atomic<bool> g_talking{false};
std::atomic<int> g_quick_done{0};

std::optional<std::string> quick() {
    for (int i = 0; i < 2000 && !g_talking.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_quick_done.fetch_add(1);
    return std::nullopt;
}

std::optional<std::string> talks() {
    g_talking.store(true);
    auto say = [] {
        std::fputc('~', stdout);
        std::fflush(stdout);
    };
    for (int i = 0; i < 1000000 && g_quick_done.load() < kQuick; ++i) say();
    for (int i = 0; i < 5000; ++i) say();
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return std::nullopt;
}

// Writes past the standard streams in every way there is (C stdio to both, raw writes to
// descriptors 1 and 2), beside the streams and the print helper, each piece flushed so that the
// order in which they reach the descriptors is known; then more than a pipe holds in one write,
// and a last piece that only the runner's flush writes out; and fails, so that what was captured
// is shown. It lets the quick checks go at once, as `talks` does.
std::optional<std::string> strays() {
    g_talking.store(true);
    std::printf("printf %d\n", 1);
    std::fflush(stdout);
    std::cout << "cout 2\n";
    std::fputs("fputs stderr 3\n", stderr);
    admin_cli::runner::write_all(1, "write 1 4\n");
    admin_cli::runner::write_all(2, "write 2 5\n");
    std::fputc('6', stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    admin_cli::runner::print("print 7\n");
    admin_cli::runner::write_all(1, std::string(std::size_t{1} << 20, 'x') + "\n");
    std::fputs("no line end", stdout);
    return std::string("strays failed on purpose");
}

constexpr std::string_view kFile = "tests/runner_demo/runner_demo_chatty.cpp";

const std::array<CheckDescriptor, 12> kChecks{{
    {.name = "services::demo::chatty::first", .source_file = kFile, .start_line = 36, .start_column = 29,
     .end_line = 36, .end_column = 34, .entry = first},
    {.name = "services::demo::chatty::second", .source_file = kFile, .start_line = 37, .start_column = 29,
     .end_line = 37, .end_column = 35, .entry = second},
    {.name = "services::demo::chatty::talks", .source_file = kFile, .start_line = 51, .start_column = 28,
     .end_line = 51, .end_column = 33, .entry = talks},
    {.name = "services::demo::chatty::strays", .source_file = kFile, .start_line = 71, .start_column = 28,
     .end_line = 71, .end_column = 34, .entry = strays},
    {.name = "services::demo::chatty::quick_1", .source_file = kFile, .start_line = 45, .start_column = 28,
     .end_line = 45, .end_column = 33, .entry = quick},
    {.name = "services::demo::chatty::quick_2", .source_file = kFile, .start_line = 45, .start_column = 28,
     .end_line = 45, .end_column = 33, .entry = quick},
    {.name = "services::demo::chatty::quick_3", .source_file = kFile, .start_line = 45, .start_column = 28,
     .end_line = 45, .end_column = 33, .entry = quick},
    {.name = "services::demo::chatty::quick_4", .source_file = kFile, .start_line = 45, .start_column = 28,
     .end_line = 45, .end_column = 33, .entry = quick},
    {.name = "services::demo::chatty::quick_5", .source_file = kFile, .start_line = 45, .start_column = 28,
     .end_line = 45, .end_column = 33, .entry = quick},
    {.name = "services::demo::chatty::quick_6", .source_file = kFile, .start_line = 45, .start_column = 28,
     .end_line = 45, .end_column = 33, .entry = quick},
    {.name = "services::demo::chatty::quick_7", .source_file = kFile, .start_line = 45, .start_column = 28,
     .end_line = 45, .end_column = 33, .entry = quick},
    {.name = "services::demo::chatty::quick_8", .source_file = kFile, .start_line = 45, .start_column = 28,
     .end_line = 45, .end_column = 33, .entry = quick},
}};

}  // namespace

int main(int argc, char** argv) { return admin_cli::runner::run(argc, argv, kChecks); }
