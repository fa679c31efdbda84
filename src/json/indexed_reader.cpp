// The reader over the structural index: the steps that are not inline.
#include "json/indexed_reader.hpp"

namespace admin_cli::json {

// The exact reader works on the same text, so its offsets and this reader's index entries point
// into one buffer; last_ lies StructuralIndex::kLookahead entries before the end of the entries at
// hand, and ensure() refills once at_ passes it.
IndexedReader::IndexedReader(std::string_view text, Kernel kernel)
    : index_(text, kernel),
      exact_(text),
      begin_(text.data()),
      end_(text.data() + text.size()),
      at_(index_.begin()),
      filled_(index_.end()),
      last_(filled_ - StructuralIndex::kLookahead) {}

void IndexedReader::refill() {
    // at_ is replaced by what index_.advance returns for it, so filled_ and last_ must be worked
    // out again from the new end.
    at_ = index_.advance(at_);
    filled_ = index_.end();
    last_ = filled_ - StructuralIndex::kLookahead;
}

bool IndexedReader::read_number(Number& number) {
    const char* const p = *at_;
    // Only a byte whose kind is a number goes to the exact reader; a `t`, `"` or `[` fails here
    // without moving.
    if (detail::kKindOf[static_cast<unsigned char>(*p)] != static_cast<std::uint8_t>(Kind::kNumber)) return false;
    exact_.seek(static_cast<std::size_t>(p - begin_), depth_);
    // end_scalar then checks that the number stops where the next entry starts or at whitespace,
    // as in `12]`, where the exact reader stops at `]`.
    return exact_.read_number(number) && end_scalar(begin_ + exact_.offset());
}

bool IndexedReader::escaped_string(StringToken& token) {
    // The exact reader checks and measures the string; the index entries are then walked to stay
    // in step with it.
    exact_.seek(static_cast<std::size_t>(at_[0] - begin_), depth_);
    if (!exact_.read_string_token(token)) return false;
    // The entries after the opening quote: the string's backslashes, then its closing quote where
    // the exact reader found it.
    const char* const close = begin_ + token.close_offset;
    ++at_;
    for (;;) {
        if (at_ == filled_) refill();
        const char* const entry = *at_;
        if (entry == StructuralIndex::end_mark()) return false;
        ++at_;
        if (entry == close) return *entry == '"';
        // Any entry other than a backslash before the closing quote, or one past it, means the
        // index and the exact reader disagree, and the read fails.
        if (*entry != '\\' || entry > close) return false;
    }
}

void IndexedReader::skip_to(const char* after) {
    for (;;) {
        while (at_ != filled_ && *at_ != StructuralIndex::end_mark() && *at_ < after) ++at_;
        // Stops at the first entry at or past `after`, at the end mark, or when the index holds no
        // more entries to fetch.
        if (at_ != filled_ || index_.complete()) return;
        refill();
    }
}

bool IndexedReader::skip_value() {
    ensure();
    const char* const p = *at_;
    switch (*p) {
        case '"': {
            StringToken token;
            return string_token(token);
        }
        case '[':
        case '{':
            // Nested values go to the exact reader, which checks them and their depth in full.
            exact_.seek(static_cast<std::size_t>(p - begin_), depth_);
            if (!exact_.skip_value()) return false;
            skip_to(begin_ + exact_.offset());
            return true;
        default:
            // A byte that starts no value, such as `,` or `]`, fails at once.
            if (detail::kKindOf[static_cast<unsigned char>(*p)] == detail::kNotAValue) return false;
            exact_.seek(static_cast<std::size_t>(p - begin_), depth_);
            return exact_.skip_value() && end_scalar(begin_ + exact_.offset());
    }
}

bool IndexedReader::finish() {
    ensure();
    // The index's own checks (UTF-8, control bytes in strings) decide as well, so a text that ends
    // correctly can still fail here.
    return *at_ == StructuralIndex::end_mark() && index_.valid();
}

}  // namespace admin_cli::json
