// The JSON writer: string escaping and the layout of scopes.
#include "json/writer.hpp"

#include <cstdint>
#include <cstring>

#include "json/utf8.hpp"

namespace admin_cli::json {

namespace {

// Whether the eight bytes at `p` are all printable ASCII other than the quote and the backslash:
// bytes below 0x20, from 0x7F up, `"` and `\` are found eight at a time.
bool plain_word(const char* p) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    const std::uint64_t below = (word - kOnes * 0x20) & ~word & kHigh;
    const std::uint64_t high = ((word + kOnes * (0x7F - 0x7E)) | word) & kHigh;
    return (below | high | has_zero(word ^ (kOnes * '"')) | has_zero(word ^ (kOnes * '\\'))) == 0;
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Printable ASCII other than the quote and the backslash stands as it is, a run at a time.
    const auto plain = [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; };
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        std::size_t run = at;
        while (run + 8 <= text.size() && plain_word(text.data() + run)) run += 8;
        while (run < text.size() && plain(text[run])) ++run;
        out.append(text.substr(at, run - at));
        if (run == text.size()) break;
        const utf8::Character character = utf8::decode(begin + run, end);
        at = run + character.length;
        if (!character.valid) {
            out += utf8::kReplacement;
            continue;
        }
        switch (character.code_point) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                // Controls (C0, DEL, C1) and characters that reorder or hide text are escaped, so
                // that the JSON shows the same on a terminal as it reads.
                if (const char32_t c = character.code_point;
                    c < 0x20 || (c >= 0x7F && c <= 0x9F) || utf8::reorders_or_hides(c)) {
                    out += "\\u";
                    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
                } else {
                    out += text.substr(run, character.length);
                }
        }
    }
    out += '"';
}

std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

namespace detail {

Scope::Scope(std::string& out, Layout layout, std::size_t depth, char open, char close, std::size_t enclosing)
    : out_(out),
      layout_(layout),
      depth_(depth),
      close_(close),
      closing_(enclosing + (layout == Layout::kIndented ? 2 * depth + 2 : 1)) {
    out_ += open;
    keep_room();
}

// Writes within the room kept: no allocation, so nothing to throw.
Scope::~Scope() {
    if (layout_ == Layout::kIndented && !empty_) {
        out_ += '\n';
        out_.append(2 * depth_, ' ');
    }
    out_ += close_;
}

void Scope::begin_item() {
    if (!empty_) out_ += ',';
    switch (layout_) {
        case Layout::kCompact: break;
        case Layout::kInline:
            if (!empty_) out_ += ' ';
            break;
        case Layout::kIndented:
            out_ += '\n';
            out_.append(2 * (depth_ + 1), ' ');
            break;
    }
    empty_ = false;
}

void Scope::write_key(std::string_view key) {
    begin_item();
    append_quoted(out_, key);
    out_ += layout_ == Layout::kCompact ? ":" : ": ";
}

}  // namespace detail

ObjectWriter ObjectWriter::object(std::string_view key, Layout layout) {
    return guarded([&] {
        write_key(key);
        return ObjectWriter(out_, layout, depth_ + 1, closing_);
    });
}

ArrayWriter ObjectWriter::array(std::string_view key, Layout layout) {
    return guarded([&] {
        write_key(key);
        return ArrayWriter(out_, layout, depth_ + 1, closing_);
    });
}

ObjectWriter ArrayWriter::object(Layout layout) {
    return guarded([&] {
        begin_item();
        return ObjectWriter(out_, layout, depth_ + 1, closing_);
    });
}

ArrayWriter ArrayWriter::array(Layout layout) {
    return guarded([&] {
        begin_item();
        return ArrayWriter(out_, layout, depth_ + 1, closing_);
    });
}

}  // namespace admin_cli::json
