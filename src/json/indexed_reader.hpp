// A pull reader with the reads of Reader that steers by a structural index instead of scanning the
// text: each step looks at the index entry where the reader stands. It accepts no text that Reader
// rejects and gives the same values; what it does not take on its own (escaped strings, numbers
// other than short integers, nested values it skips) it hands to a Reader placed there.
//
// It reports no errors: a read returns false where Reader's would fail, and also where this reader
// does not go on (a text that is not UTF-8 or holds a control byte in a string, literals at the very
// end of the text). A caller that wants the error reads the text again with Reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "json/reader.hpp"
#include "json/structural.hpp"

namespace admin_cli::json {

class IndexedReader {
public:
    static constexpr std::size_t kMaxDepth = Reader::kMaxDepth;

    explicit IndexedReader(std::string_view text, Kernel kernel = active_kernel());

    [[nodiscard]] std::string_view text() const noexcept { return exact_.text(); }
    // The byte offset of the next token (the text's length at its end).
    [[nodiscard]] std::size_t offset() const noexcept {
        return *at_ == StructuralIndex::end_mark() ? text().size() : static_cast<std::size_t>(*at_ - begin_);
    }
    [[nodiscard]] std::size_t close_offset() const noexcept { return close_offset_; }

    [[nodiscard, gnu::always_inline]] bool peek(Kind& kind) noexcept {
        const std::uint8_t k = detail::kKindOf[static_cast<unsigned char>(**at_)];
        kind = k == detail::kNotAValue ? Kind::kNull : static_cast<Kind>(k);
        return k != detail::kNotAValue;
    }

    [[nodiscard, gnu::always_inline]] bool read_null() noexcept {
        const char* const p = *at_;
        if (*p != 'n' || end_ - p < 4 || std::memcmp(p, "null", 4) != 0) return false;
        return end_scalar(p + 4);
    }
    [[nodiscard, gnu::always_inline]] bool read_bool(bool& value) noexcept {
        const char* const p = *at_;
        if (*p == 't' && end_ - p >= 4 && std::memcmp(p, "true", 4) == 0) {
            value = true;
            return end_scalar(p + 4);
        }
        if (*p == 'f' && end_ - p >= 5 && std::memcmp(p + 1, "alse", 4) == 0) {
            value = false;
            return end_scalar(p + 5);
        }
        return false;
    }
    [[nodiscard]] bool read_number(Number& number);
    // As Reader::read_small_unsigned: false reads nothing, and read_number then decides.
    [[nodiscard, gnu::always_inline]] bool read_small_unsigned(std::uint32_t& value) noexcept {
        const char* const p = *at_;
        if (static_cast<unsigned char>(*p - '0') > 9 || end_ - p < 10) return false;
        std::uint32_t read = 0;
        const char* const after = detail::small_unsigned_end(p, read);
        if (after == nullptr || !end_scalar(after)) return false;
        value = read;
        return true;
    }
    [[nodiscard, gnu::always_inline]] bool read_string(std::string& out) {
        StringToken token;
        if (!string_token(token)) return false;
        Reader::decode(token, out);
        return true;
    }
    [[nodiscard]] bool read_string_token(StringToken& token) { return string_token(token); }

    [[nodiscard, gnu::always_inline]] bool enter_array() noexcept { return enter('['); }
    [[nodiscard, gnu::always_inline]] bool next_element(bool first, bool& more) {
        ensure();
        const char* const p = *at_;
        if (*p == ']') return close(p, more);
        if (!first) {
            if (*p != ',' || *at_[1] == ']') return false;
            ++at_;
        }
        more = true;
        return true;
    }
    [[nodiscard]] bool end_array() {
        ensure();
        bool more = false;
        return **at_ == ']' && close(*at_, more);
    }

    [[nodiscard, gnu::always_inline]] bool enter_object() noexcept { return enter('{'); }
    [[nodiscard, gnu::always_inline]] bool next_key(bool first, bool& more, StringToken& key) {
        ensure();
        const char* const p = *at_;
        if (*p == '}') return close(p, more);
        if (!first) {
            if (*p != ',') return false;
            ++at_;
        }
        more = true;
        return string_token(key);
    }
    [[nodiscard, gnu::always_inline]] bool colon() noexcept {
        if (**at_ != ':') return false;
        ++at_;
        return true;
    }

    [[nodiscard]] bool skip_value();
    // True when the whole text has been read and the index found nothing wrong in it.
    [[nodiscard]] bool finish();

private:
    // Makes sure that the next StructuralIndex::kLookahead entries are at hand.
    [[gnu::always_inline]] void ensure() {
        if (at_ > last_) [[unlikely]]
            refill();
    }
    void refill();
    // A scalar that ends at `after` is whole when the next entry starts there or whitespace follows.
    [[gnu::always_inline]] bool end_scalar(const char* after) noexcept {
        if (after != at_[1] && after != end_ && !detail::kWhitespace[static_cast<unsigned char>(*after)]) return false;
        ++at_;
        return true;
    }
    [[gnu::always_inline]] bool enter(char open) noexcept {
        ensure();
        if (**at_ != open || depth_ >= kMaxDepth) return false;
        ++depth_;
        ++at_;
        return true;
    }
    [[gnu::always_inline]] bool close(const char* p, bool& more) noexcept {
        close_offset_ = static_cast<std::size_t>(p - begin_);
        ++at_;
        --depth_;
        more = false;
        return true;
    }
    // The string whose opening quote is the next entry: its closing quote is the entry after,
    // unless the string holds escapes, whose backslashes come first.
    [[gnu::always_inline]] bool string_token(StringToken& token) {
        const char* const open = at_[0];
        const char* const close = at_[1];
        if (*open != '"') return false;
        if (*close != '"') return *close == '\\' && escaped_string(token);
        token.raw = std::string_view(open + 1, static_cast<std::size_t>(close - open - 1));
        token.has_escape = false;
        token.close_offset = static_cast<std::size_t>(close - begin_);
        at_ += 2;
        return true;
    }
    // A string with escapes, read by the exact reader; moves past its entries.
    bool escaped_string(StringToken& token);
    // Moves past the entries before `after`, the end of a value that exact_ has read.
    void skip_to(const char* after);

    StructuralIndex index_;
    Reader exact_;
    const char* begin_;
    const char* end_;
    const char* const* at_;      // the entry where the reader stands
    const char* const* filled_;  // the end of the entries at hand
    const char* const* last_;    // the last entry from which the lookahead is at hand
    std::size_t depth_ = 0;
    std::size_t close_offset_ = 0;
};

}  // namespace admin_cli::json
