// The supplied data, the embedded document and the built-in roster, judged only by what every
// supplied document and roster keeps: the roster file reads as a roster and is the table the build
// made, the checks pass, every convention holds and the document stands in its layout; and the
// loader hands out lists of its own. Whatever the operators' data, these hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/conventions.hpp"
#include "document/format.hpp"
#include "models/restaurant.hpp"
#include "runner/stop.hpp"
#include "services/registry_document.hpp"
#include "services/restaurant.hpp"
#include "services/roster.hpp"
#include "support.hpp"

namespace {

using admin_cli::models::restaurant::JsonRestaurant;
using admin_cli::models::restaurant::read_restaurants;
using admin_cli::services::restaurant::registry_document;
namespace checks = admin_cli::services::restaurant::tests;

// The roster file the build made kRoster from: the committed one, or the one given with
// -DADMIN_CLI_ROSTER.
const std::string kRosterFile = admin_cli::testing::kBuiltRoster;

std::vector<JsonRestaurant> embedded_records() {
    auto read = read_restaurants(registry_document());
    if (!read) throw std::runtime_error("the embedded document does not decode: " + read.error().message);
    return std::move(read).value();
}

TEST(SuppliedData, TheRosterFileIsTheBuiltInRoster) {
    auto rows = admin_cli::services::restaurant::read_roster(admin_cli::testing::read_file(kRosterFile));
    ASSERT_TRUE(rows.ok()) << admin_cli::services::restaurant::roster_error_line("phase_1_roster.json", rows.error());
    const auto view = admin_cli::services::restaurant::roster_view(rows.value());
    ASSERT_EQ(view.size(), checks::kRoster.size());
    for (std::size_t i = 0; i < view.size(); ++i) {
        EXPECT_EQ(view[i].name, checks::kRoster[i].name) << "row " << i + 1;
        EXPECT_EQ(view[i].address, checks::kRoster[i].address) << "row " << i + 1;
        EXPECT_EQ(view[i].email, checks::kRoster[i].email) << "row " << i + 1;
        EXPECT_EQ(view[i].phone, checks::kRoster[i].phone) << "row " << i + 1;
        EXPECT_EQ(view[i].schedule, checks::kRoster[i].schedule) << "row " << i + 1;
    }
}

TEST(SuppliedData, TheChecksPassOnTheEmbeddedDocument) {
    for (const checks::Check& check : checks::kChecks) {
        EXPECT_EQ(admin_cli::runner::stop_message_of([&] { check.body(embedded_records(), checks::kRoster); }),
                  std::nullopt)
            << check.site.name;
    }
}

TEST(SuppliedData, TheEmbeddedDocumentKeepsEveryConventionAndItsLayout) {
    const std::string text(registry_document());
    std::string rendered;
    for (const auto& finding : admin_cli::document::convention_findings(text, embedded_records(), checks::kRoster))
        rendered += "[" + std::string(admin_cli::document::rule_id(finding.rule)) + "] " + finding.message + "\n";
    EXPECT_EQ(rendered, "");
    const auto formatted = admin_cli::document::format_document(text);
    ASSERT_TRUE(formatted.ok()) << formatted.error().message;
    EXPECT_EQ(admin_cli::document::first_differing_line(text, formatted.value()), 0u) << "not in the layout";
}

TEST(SuppliedData, TheLoaderHandsOutSeparateEqualLists) {
    std::vector<JsonRestaurant> first = checks::registry();
    std::vector<JsonRestaurant> second = checks::registry();
    const std::vector<JsonRestaurant> records = embedded_records();
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << "two loads are equal";
    EXPECT_TRUE(first == records) << "a load equals the records read from the document";
    EXPECT_NE(first.data(), second.data()) << "two loads are separate lists";
    first.front().name = "changed";
    first.pop_back();
    EXPECT_TRUE(second == records) << "changing one load leaves the other intact";
}

}  // namespace
