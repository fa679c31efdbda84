// The phrases of messages.
#include "json/phrase.hpp"

#include <charconv>
#include <cstdio>

namespace admin_cli::json {

namespace {

// std::to_chars with no format gives the shortest form that reads back as the same double; a form
// that is only sign and digits gets `.0`, so 9.0 shows as `9.0`, while `7.5` and `1e+21` stay as
// they are.
std::string float_text(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string number_phrase(const Number& number) {
    // A negative zero such as `-0` is no integer to the reader, so it shows as floating point
    // `-0.0`.
    if (number.kind == NumberKind::kFloat) return "floating point `" + float_text(number.float_value) + "`";
    return "integer `" + std::string(number.text) + "`";
}

std::string quoted_text(std::string_view text, Controls controls) {
    std::string out = "\"";
    out.reserve(out.size() + text.size() + 1);
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Quote and backslash are escaped even under Controls::kKept, so the quoting stays
        // unambiguous.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (controls == Controls::kKept) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7F) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(u));
            out += buffer;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string string_phrase(std::string_view text) { return "string " + quoted_text(text); }

bool read_found(Reader& reader, Kind kind, std::string& scratch, Found& found) {
    switch (kind) {
        case Kind::kNull:
            if (!reader.read_null()) return false;
            found.phrase = "null";
            break;
        case Kind::kBoolean: {
            bool value = false;
            if (!reader.read_bool(value)) return false;
            found.phrase = value ? "boolean `true`" : "boolean `false`";
            break;
        }
        case Kind::kNumber: {
            Number number;
            if (!reader.read_number(number)) return false;
            found.phrase = number_phrase(number);
            break;
        }
        case Kind::kString:
            // `scratch` holds the decoded text only until string_phrase has quoted it.
            if (!reader.read_string(scratch)) return false;
            found.phrase = string_phrase(scratch);
            break;
        case Kind::kArray:
            found.phrase = "sequence";
            found.offset = reader.offset();
            return true;
        case Kind::kObject:
            found.phrase = "map";
            found.offset = reader.offset();
            return true;
    }
    // After a scalar is read the reader stands one past it, so one less is its last character,
    // e.g. `true` at offset 10 gives 13.
    found.offset = reader.offset() - 1;
    return true;
}

}  // namespace admin_cli::json
