// The first of each value, through the table's growth, with values found only by their numbers.
#include "document/first_seen.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using admin_cli::document::FirstSeen;

// Values come again and again while the table doubles several times: each is answered with the
// number of its first coming. The value asked about is a scratch text written over each time, so a
// table that kept it rather than asking for the value of a number answers wrongly.
TEST(FirstSeen, TheFirstNumberOfEachValueThroughGrowth) {
    constexpr std::uint32_t kDistinct = 97;
    std::vector<std::string> values;
    for (std::uint32_t i = 0; i < 1000; ++i) {
        const std::uint32_t k = i % kDistinct;
        // The empty text, texts that differ in their last character only, and longer ones.
        values.push_back(k == 0 ? "" : k % 2 == 0 ? "value " + std::to_string(k) : std::string(k, 'x'));
    }
    FirstSeen seen;
    std::string scratch;
    for (std::uint32_t i = 0; i < values.size(); ++i) {
        scratch = values[i];
        const std::uint32_t first =
            seen.find_or_add(scratch, i, [&](std::uint32_t k) -> const std::string& { return values[k]; });
        ASSERT_EQ(first, i % kDistinct) << "value " << i << ", \"" << values[i] << "\"";
    }
}

}  // namespace
