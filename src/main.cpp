// The check suite's entry point: the check table, built from the check module's list of checks and
// handed to the runner with the command line.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "runner/check.hpp"
#include "runner/runner.hpp"
#include "services/registry_document.hpp"
#include "services/restaurant.hpp"

namespace {

namespace checks = admin_cli::services::restaurant::tests;
using admin_cli::runner::CheckDescriptor;

// The entry function of the I-th check: runs it, and reports success once it returns.
template <std::size_t I>
std::optional<std::string> entry() {
    checks::kChecks[I].entry();
    return std::nullopt;
}

template <std::size_t... I>
constexpr std::array<CheckDescriptor, sizeof...(I)> table(std::index_sequence<I...>) {
    return {admin_cli::runner::unit_check(checks::kChecks[I].site, entry<I>)...};
}

// In the order of the module's list, which is byte order of the full check names.
constexpr auto kTable = table(std::make_index_sequence<checks::kChecks.size()>());

// The `--version` line: the suite's version, and the document and roster it carries.
std::string version_line() {
    const auto document = admin_cli::services::restaurant::registry_document_fingerprint();
    return "admin_cli " ADMIN_CLI_VERSION " (registry document: " + std::to_string(document.size) + " bytes, sha256 " +
           std::string(document.sha256) + "; roster: sha256 " + std::string(checks::roster_sha256()) + ")";
}

}  // namespace

int main(int argc, char** argv) {
    return admin_cli::runner::run(argc, argv, kTable, admin_cli::runner::Program{version_line()});
}
