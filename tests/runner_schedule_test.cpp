// The scheduler's pure pieces: how `--ensure-time` holds a duration to its limit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "runner/schedule.hpp"

namespace admin_cli::runner {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A check that runs exactly as long as the limit passes, a nanosecond more fails, at every size of
// limit: durations are whole nanoseconds, so no rounding of seconds can move the boundary (in
// floating seconds, 2007 ms came out longer than a limit of 2007 ms).
TEST(RunnerSchedule, ACheckThatRunsExactlyAsLongAsTheLimitPasses) {
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
    const struct {
        nanoseconds ran;
        std::uint64_t limit_ms;
        bool over;
    } cases[] = {
        {milliseconds(1000), 1000, false},
        {milliseconds(1000) + nanoseconds(1), 1000, true},
        {milliseconds(1000) - nanoseconds(1), 1000, false},
        {milliseconds(2007), 2007, false},
        {milliseconds(2007) + nanoseconds(1), 2007, true},
        {milliseconds(1), 1, false},
        {nanoseconds(1'000'001), 1, true},
        {nanoseconds(0), 1, false},
        {nanoseconds(-5), 1, false},
        {nanoseconds::max(), kLargest, false},
        {nanoseconds::max(), static_cast<std::uint64_t>(nanoseconds::max().count() / 1'000'000), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(over_time_limit(c.ran, c.limit_ms), c.over) << c.ran.count() << " ns against " << c.limit_ms << " ms";
    }
    for (std::uint64_t ms = 1; ms < 200'000; ms += 7) {
        ASSERT_FALSE(over_time_limit(milliseconds(ms), ms)) << ms << " ms";
        ASSERT_TRUE(over_time_limit(milliseconds(ms) + nanoseconds(1), ms)) << ms << " ms";
    }
}

}  // namespace
}  // namespace admin_cli::runner
