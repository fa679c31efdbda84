// A demonstration suite of 200 small checks that all print heavily while they run, through
// std::cout (in pieces), std::cerr, std::clog and the runner's print helper, for the tests of
// output capture under many threads. Every line names its check; every fifth check fails, in
// turn by a stop, a returned failure text and a standard exception.
#include <array>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runner/capture.hpp"
#include "runner/runner.hpp"
#include "runner/stop.hpp"

namespace {

using admin_cli::runner::CheckDescriptor;
using admin_cli::runner::EntryFunction;
using Result = std::optional<std::string>;

constexpr std::size_t kChecks = 200;
constexpr int kLines = 150;

std::string id_text(std::size_t id) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%03zu", id);
    return buffer;
}

// Line i of check `id`: "pressure <id> line <i> " and a filler, so that the lines of two checks
// can never be taken for each other.
Result body(std::size_t id) {
    const std::string tag = "pressure " + id_text(id) + " line ";
    const std::string filler(40 + id % 40, static_cast<char>('a' + id % 26));
    for (int i = 0; i < kLines; ++i) {
        switch (i % 4) {
            case 0: std::cout << tag << i << ' ' << filler << '\n'; break;
            case 1: std::cerr << tag + std::to_string(i) + " " + filler + "\n"; break;
            case 2: std::clog << tag << i << ' ' << filler << std::endl; break;
            default: admin_cli::runner::print(tag + std::to_string(i) + " " + filler + "\n"); break;
        }
        if (i % 16 == 0) std::this_thread::yield();
    }
    // One long line (64 KiB) in a single write.
    std::cout << tag << kLines << ' ' << std::string(65536, 'z') << '\n' << std::flush;
    if (id % 5 != 0) return std::nullopt;
    switch (id % 15) {
        case 0: admin_cli::runner::stop("check " + id_text(id) + " stops on purpose");
        case 5: return "check " + id_text(id) + " returns a failure on purpose";
        default: throw std::runtime_error("check " + id_text(id) + " throws on purpose");
    }
}

template <std::size_t Id>
Result check() {
    return body(Id);
}

template <std::size_t... Ids>
constexpr std::array<EntryFunction, sizeof...(Ids)> entries(std::index_sequence<Ids...>) {
    return {&check<Ids>...};
}

constexpr std::array<EntryFunction, kChecks> kEntries = entries(std::make_index_sequence<kChecks>{});

}  // namespace

int main(int argc, char** argv) {
    static std::vector<std::string> names;
    std::vector<CheckDescriptor> table;
    names.reserve(kChecks);
    for (std::size_t id = 0; id < kChecks; ++id) {
        names.push_back("services::demo::pressure::check_" + id_text(id));
        CheckDescriptor descriptor;
        descriptor.name = names.back();
        descriptor.source_file = "tests/runner_demo/runner_demo_pressure.cpp";
        descriptor.start_line = 59;
        descriptor.start_column = 8;
        descriptor.end_line = 59;
        descriptor.end_column = 13;
        descriptor.entry = kEntries[id];
        table.push_back(descriptor);
    }
    return admin_cli::runner::run(argc, argv, table);
}
