// The first of each value among values that come one after the other (a field of every record, a
// key of every name): a hash table of the values' numbers, which keeps no copy of a value.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace admin_cli::document {

// The values are numbered by the caller in the order they come (fewer than 2^32 - 1 of them); the
// table holds only the number of the first of each value, in open addressing, and asks the
// caller's `value_of(number)` for the value behind a number, which must stay the same while the
// table lives. It grows by doubling, so that adding a value allocates nothing most of the time.
class FirstSeen {
public:
    // The number of the first value equal to `value` added before; when there is none, `number`,
    // which is then kept as the first of `value`.
    template <class ValueOf>
    std::uint32_t find_or_add(std::string_view value, std::uint32_t number, const ValueOf& value_of) {
        if ((count_ + 1) * 2 > slots_.size()) grow(value_of);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = std::hash<std::string_view>{}(value)&mask;; at = (at + 1) & mask) {
            const std::uint32_t slot = slots_[at];
            if (slot == kEmpty) {
                slots_[at] = number;
                ++count_;
                return number;
            }
            if (value_of(slot) == value) return slot;
        }
    }

private:
    static constexpr std::uint32_t kEmpty = static_cast<std::uint32_t>(-1);

    template <class ValueOf>
    void grow(const ValueOf& value_of) {
        std::vector<std::uint32_t> old(std::max<std::size_t>(16, slots_.size() * 2), kEmpty);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const std::uint32_t number : old) {
            if (number == kEmpty) continue;
            std::size_t at = std::hash<std::string_view>{}(value_of(number)) & mask;
            while (slots_[at] != kEmpty) at = (at + 1) & mask;
            slots_[at] = number;
        }
    }

    std::vector<std::uint32_t> slots_;  // a power of two of them, at most half in use
    std::size_t count_ = 0;
};

}  // namespace admin_cli::document
