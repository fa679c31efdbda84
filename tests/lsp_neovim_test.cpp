// `registry_tool lsp` with a real editor: headless Neovim's built-in client runs the session of
// tests/nvim/lsp_session.lua on a copy of the faulty fixture, and writes what each step found.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "document/format.hpp"
#include "support.hpp"

namespace {

using namespace admin_cli::testing;

constexpr const char* kNeovim = "/usr/bin/nvim";

TEST(LspNeovimRun, DiagnosticsFormattingCodeActionAndHoverThroughNeovimsClient) {
    if (!std::filesystem::exists(kNeovim)) GTEST_SKIP() << kNeovim << " is missing (apt-get install neovim)";
    const ScratchFolder scratch("lsp_neovim");
    const std::string folder = scratch.path.string();
    const std::string text = read_file(kSourceDir + "/tests/fixtures/lsp/faulty.json");
    const auto formatted = admin_cli::document::format_document(text);
    ASSERT_TRUE(formatted.ok());
    write_file(folder + "/registry.json", text, 0644);
    write_file(folder + "/formatted.json", formatted.value(), 0644);
    const std::string result = folder + "/result.txt";

    ProcessOptions options;
    options.working_directory = folder;
    options.env = {{"REGISTRY_TOOL", built("registry_tool")},
                   {"ROSTER", kSourceDir + "/tests/fixtures/registry/roster.json"},
                   {"DOCUMENT", folder + "/registry.json"},
                   {"FORMATTED", folder + "/formatted.json"},
                   {"RESULT", result},
                   // Neovim's state, cache (the client's log) and data stay in the scratch folder.
                   {"XDG_STATE_HOME", folder + "/state"},
                   {"XDG_CACHE_HOME", folder + "/cache"},
                   {"XDG_DATA_HOME", folder + "/data"},
                   {"XDG_CONFIG_HOME", folder + "/config"}};
    const ProcessResult run = run_process({kNeovim, "--headless", "--clean", "-n", "-i", "NONE", "-c",
                                           "luafile " + kSourceDir + "/tests/nvim/lsp_session.lua"},
                                          options);
    const std::string steps = std::filesystem::exists(result) ? read_file(result) : "(no result file)\n";
    EXPECT_EQ(run.status, 0) << steps << run.err;
    EXPECT_EQ(steps.find("fail "), std::string::npos) << steps;
    EXPECT_TRUE(steps.ends_with("done\n")) << steps << run.err;
}

}  // namespace
