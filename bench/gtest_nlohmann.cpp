// The process-level peer of the suite: three GoogleTest tests, each parsing the embedded registry
// document with nlohmann::json, as a conventional test setup would.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "services/registry_document.hpp"

namespace {

nlohmann::json parse_registry() {
    const std::string_view text = admin_cli::services::restaurant::registry_document();
    return nlohmann::json::parse(text.begin(), text.end());
}

TEST(Registry, HasFiftyNineEntries) { EXPECT_EQ(parse_registry().size(), 59u); }

TEST(Registry, EveryEntryHasAName) {
    for (const auto& entry : parse_registry()) EXPECT_TRUE(entry.at("name").is_string());
}

TEST(Registry, EveryEntryHasASchedule) {
    for (const auto& entry : parse_registry()) EXPECT_TRUE(entry.at("schedule").is_object());
}

}  // namespace
