// The hooks of .pre-commit-hooks.yaml under Debian's pre-commit, in a repository of their own that
// a scratch repository's configuration names, with the built registry_tool first on the PATH.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support.hpp"

namespace admin_cli::testing {
namespace {

namespace fs = std::filesystem;

// Two git repositories under the build folder: `hooks`, holding the project's hook manifest
// alone in one commit, and `work`, whose configuration names it; removed with everything in them.
struct HookRepositories {
    fs::path root = fs::path(kBinaryDir) / ("pre_commit_test." + std::to_string(::getpid()));
    fs::path hooks = root / "hooks";
    fs::path work = root / "work";
    ProcessOptions options;  // the environment of every command: the built tool first, a cache of its own

    HookRepositories() {
        fs::create_directories(hooks);
        fs::create_directories(work);
        const char* path = std::getenv("PATH");
        options.env["PATH"] = kBinaryDir + ":" + (path != nullptr ? path : "/usr/bin:/bin");
        options.env["PRE_COMMIT_HOME"] = (root / "cache").string();
        options.env["GIT_CONFIG_GLOBAL"] = "/dev/null";
        for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) options.env[name] = "test";
        for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"}) options.env[name] = "test@example.invalid";
    }
    ~HookRepositories() { fs::remove_all(root); }

    ProcessResult in(const fs::path& folder, const std::vector<std::string>& argv) const {
        ProcessOptions here = options;
        here.working_directory = folder.string();
        return run_process(argv, here);
    }
};

void copy_text(const std::string& from, const fs::path& to) { std::ofstream(to, std::ios::binary) << read_file(from); }

TEST(PreCommitHooksRun, CheckAndFormatPassGoodDocumentsAndStopBadOnes) {
    if (::access("/usr/bin/pre-commit", X_OK) != 0 || ::access("/usr/bin/git", X_OK) != 0)
        GTEST_SKIP() << "pre-commit or git is not installed (apt-get install pre-commit git)";
    HookRepositories repositories;
    const std::string git = "/usr/bin/git";
    const std::string pre_commit = "/usr/bin/pre-commit";

    copy_text(kSourceDir + "/.pre-commit-hooks.yaml", repositories.hooks / ".pre-commit-hooks.yaml");
    ASSERT_EQ(repositories.in(repositories.hooks, {git, "init", "-q"}).status, 0);
    ASSERT_EQ(repositories.in(repositories.hooks, {git, "add", "."}).status, 0);
    ASSERT_EQ(repositories.in(repositories.hooks, {git, "commit", "-q", "-m", "hooks"}).status, 0);
    std::string revision = repositories.in(repositories.hooks, {git, "rev-parse", "HEAD"}).out;
    revision.erase(revision.find_last_not_of('\n') + 1);

    // The documents go by names of their own here, so the configuration sets `files:`; the check
    // holds them against the fixtures' roster.
    const fs::path& work = repositories.work;
    copy_text(kSourceDir + "/tests/fixtures/registry/registry.json", work / "good_registry.json");
    copy_text(kSourceDir + "/tests/fixtures/suite/faulty_registry.json", work / "faulty_registry.json");
    copy_text(kSourceDir + "/tests/fixtures/tool/diff_new.json", work / "unformatted_registry.json");
    copy_text(kSourceDir + "/tests/fixtures/registry/roster.json", work / "roster.data");
    // The good document with an interval that overlaps the next: a warning, and nothing else.
    std::string warned = read_file(kSourceDir + "/tests/fixtures/registry/registry.json");
    const std::string closing = "\"closingTime\": { \"hours\": 14, \"minutes\": 0 }";
    ASSERT_NE(warned.find(closing), std::string::npos);
    warned.replace(warned.find(closing), closing.size(), "\"closingTime\": { \"hours\": 18, \"minutes\": 0 }");
    std::ofstream(work / "warned_registry.json", std::ios::binary) << warned;
    std::ofstream(work / ".pre-commit-config.yaml") << "repos:\n"
                                                    << "  - repo: " << repositories.hooks.string() << "\n"
                                                    << "    rev: " << revision << "\n"
                                                    << "    hooks:\n"
                                                    << "      - id: registry-check\n"
                                                    << "        files: _registry\\.json$\n"
                                                    << "        args: [--roster, roster.data]\n"
                                                    << "      - id: registry-format\n"
                                                    << "        files: _registry\\.json$\n";
    // A team that wants warnings to stop a commit too, as the README shows it.
    std::ofstream(work / "strict.yaml") << "repos:\n"
                                        << "  - repo: " << repositories.hooks.string() << "\n"
                                        << "    rev: " << revision << "\n"
                                        << "    hooks:\n"
                                        << "      - id: registry-check\n"
                                        << "        files: _registry\\.json$\n"
                                        << "        args: [--strict, --roster, roster.data]\n";
    ASSERT_EQ(repositories.in(work, {git, "init", "-q"}).status, 0);
    ASSERT_EQ(repositories.in(work, {git, "add", "."}).status, 0);

    const std::string unformatted = read_file((work / "unformatted_registry.json").string());
    const std::string layout =
        run_process({built("registry_tool"), "format", (work / "unformatted_registry.json").string()}).out;
    ASSERT_NE(unformatted, layout);
    const struct {
        std::string hook;
        std::string file;
        int status;
        std::vector<std::string> said;  // what the output holds
        std::string configuration = ".pre-commit-config.yaml";
    } cases[] = {
        {"registry-check", "good_registry.json", 0, {"Passed"}},
        {"registry-check", "faulty_registry.json", 1, {"duplicate restaurant name: Imbiss Am Markt"}},
        // A warning lets the commit pass, and the hook shows it all the same.
        {"registry-check", "warned_registry.json", 0, {"Passed", "warned_registry.json:16:6: overlapping-intervals: "}},
        {"registry-check", "warned_registry.json", 1, {"Failed", "overlapping-intervals"}, "strict.yaml"},
        {"registry-format", "good_registry.json", 0, {"Passed"}},
        {"registry-format", "unformatted_registry.json", 1, {"files were modified by this hook"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hook + " " + c.file + " " + c.configuration);
        const ProcessResult run =
            repositories.in(work, {pre_commit, "run", "--config", c.configuration, c.hook, "--files", c.file});
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        for (const std::string& said : c.said) EXPECT_NE(run.out.find(said), std::string::npos) << run.out << run.err;
    }
    EXPECT_EQ(read_file((work / "good_registry.json").string()),
              read_file(kSourceDir + "/tests/fixtures/registry/registry.json"));
    EXPECT_EQ(read_file((work / "unformatted_registry.json").string()), layout) << "the format hook rewrites";

    // Installed as the repository's hook, they stop a commit of the faulty document and let one of
    // the good document through.
    ASSERT_EQ(repositories.in(work, {pre_commit, "install"}).status, 0);
    ASSERT_EQ(repositories.in(work, {git, "reset", "-q"}).status, 0);
    ASSERT_EQ(repositories.in(work, {git, "add", ".pre-commit-config.yaml", "faulty_registry.json"}).status, 0);
    const ProcessResult refused = repositories.in(work, {git, "commit", "-q", "-m", "faulty"});
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    EXPECT_NE(repositories.in(work, {git, "rev-parse", "--verify", "-q", "HEAD"}).status, 0) << "nothing committed";
    ASSERT_EQ(repositories.in(work, {git, "reset", "-q"}).status, 0);
    ASSERT_EQ(repositories.in(work, {git, "add", ".pre-commit-config.yaml", "good_registry.json"}).status, 0);
    const ProcessResult accepted = repositories.in(work, {git, "commit", "-q", "-m", "good"});
    EXPECT_EQ(accepted.status, 0) << accepted.out << accepted.err;
}

}  // namespace
}  // namespace admin_cli::testing
