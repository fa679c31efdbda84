// The JSON writer: string escaping and the layout of scopes.
#include "json/writer.hpp"

#include "json/utf8.hpp"

namespace admin_cli::json {

void append_quoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    utf8::for_each_character(text, [&](const utf8::Character& character, std::string_view bytes) {
        if (!character.valid) {
            out += utf8::kReplacement;
            return;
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
                    out += bytes;
                }
        }
    });
    out += '"';
}

std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

namespace detail {

Scope::Scope(std::string& out, Layout layout, std::size_t depth, char open, char close)
    : out_(out), layout_(layout), depth_(depth), close_(close) {
    out_ += open;
}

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
    write_key(key);
    return ObjectWriter(out_, layout, depth_ + 1);
}

ArrayWriter ObjectWriter::array(std::string_view key, Layout layout) {
    write_key(key);
    return ArrayWriter(out_, layout, depth_ + 1);
}

ObjectWriter ArrayWriter::object(Layout layout) {
    begin_item();
    return ObjectWriter(out_, layout, depth_ + 1);
}

ArrayWriter ArrayWriter::array(Layout layout) {
    begin_item();
    return ArrayWriter(out_, layout, depth_ + 1);
}

}  // namespace admin_cli::json
