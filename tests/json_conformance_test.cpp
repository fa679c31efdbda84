// The public JSON parsing test suite, read from the shared folder at test time: every `y_` case
// must be accepted and every `n_` case rejected as one top-level value; `i_` cases may go either
// way but must end cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "support.hpp"

namespace admin_cli::json {
namespace {

const std::filesystem::path kSuite = admin_cli::testing::json_test_suite_parsing();

bool accepts(const std::string& text) {
    Reader reader(text);
    return reader.skip_value() && reader.finish();
}

TEST(JsonConformance, ParsingSuite) {
    if (!std::filesystem::is_directory(kSuite)) GTEST_SKIP() << "no JSON test suite at " << kSuite.string();
    std::vector<std::filesystem::path> cases;
    for (const auto& entry : std::filesystem::directory_iterator(kSuite)) {
        if (entry.path().extension() == ".json") cases.push_back(entry.path());
    }
    std::sort(cases.begin(), cases.end());
    ASSERT_FALSE(cases.empty()) << "no cases in " << kSuite.string();
    for (const auto& path : cases) {
        const std::string name = path.filename().string();
        const bool ok = accepts(admin_cli::testing::read_file(path.string()));
        if (name.starts_with("y_")) {
            EXPECT_TRUE(ok) << name << " must be accepted";
        } else if (name.starts_with("n_")) {
            EXPECT_FALSE(ok) << name << " must be rejected";
        }
    }
}

}  // namespace
}  // namespace admin_cli::json
