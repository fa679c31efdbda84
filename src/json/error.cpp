// Messages of the reader's syntax errors, and the display of an error with its position.
#include "json/error.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "json/utf8.hpp"

namespace admin_cli::json {

namespace {

struct MessageEntry {
    Error code;
    std::string_view text;  // "{}" stands for the error's detail, formatted per code
};

// In the order of the enum, so that an entry is found by index; a test holds every one word for word.
constexpr std::array kMessages = {
    MessageEntry{Error::kUnexpectedEnd, "unexpected end of text"},
    MessageEntry{Error::kTrailingCharacters, "trailing characters"},
    MessageEntry{Error::kTrailingComma, "trailing comma"},
    MessageEntry{Error::kExpectedValue, "expected a value"},
    MessageEntry{Error::kExpectedKey, "expected a string key"},
    MessageEntry{Error::kExpectedColon, "expected `:`"},
    MessageEntry{Error::kExpectedCommaOrBracket, "expected `,` or `]`"},
    MessageEntry{Error::kExpectedCommaOrBrace, "expected `,` or `}`"},
    MessageEntry{Error::kInvalidLiteral, "invalid literal"},
    MessageEntry{Error::kLeadingZero, "leading zero in number"},
    MessageEntry{Error::kExpectedDigit, "expected a digit"},
    MessageEntry{Error::kNumberTooLarge, "number too large for a double"},
    MessageEntry{Error::kInvalidEscape, "invalid escape `\\{}`"},
    MessageEntry{Error::kInvalidEscapeByte, "invalid escape: byte `{}` after `\\`"},
    MessageEntry{Error::kInvalidUnicodeEscape, "invalid unicode escape: expected four hex digits"},
    MessageEntry{Error::kUnpairedSurrogate, "unpaired surrogate `\\u{}`"},
    MessageEntry{Error::kControlCharacter, "control character `U+{}` in string"},
    MessageEntry{Error::kInvalidUtf8, "invalid UTF-8"},
    MessageEntry{Error::kTooDeep, "nesting deeper than `{}` levels"},
};

constexpr bool table_in_enum_order() {
    for (std::size_t i = 0; i < kMessages.size(); ++i) {
        if (static_cast<std::size_t>(kMessages[i].code) != i) return false;
    }
    return true;
}
static_assert(table_in_enum_order());
static_assert(kMessages.size() == static_cast<std::size_t>(Error::kTooDeep) + 1);

std::string format_detail(Error code, std::uint32_t detail) {
    char buffer[16];
    switch (code) {
        case Error::kInvalidEscape: return std::string(1, static_cast<char>(detail));
        case Error::kInvalidEscapeByte:
            std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned>(detail & 0xFF));
            return buffer;
        case Error::kUnpairedSurrogate:
        case Error::kControlCharacter:
            std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(detail & 0xFFFF));
            return buffer;
        default: return std::to_string(detail);
    }
}

}  // namespace

std::string message(const SyntaxError& error) {
    const auto index = static_cast<std::size_t>(error.code);
    if (index >= kMessages.size()) return "unknown syntax error";
    std::string_view text = kMessages[index].text;
    std::size_t hole = text.find("{}");
    if (hole == std::string_view::npos) return std::string(text);
    std::string out(text.substr(0, hole));
    out += format_detail(error.code, error.detail);
    out += text.substr(hole + 2);
    return out;
}

namespace {

// The part of `line` that an error shows around its byte `at`: at most kErrorWindow characters,
// half of them before the offending one (more near the line's end), as bytes of `line`, and
// whether characters stand before or after it. One walk from the line's start that ends soon after
// `at`, holding only the starts of the last characters, so a line of any length costs no memory.
struct Window {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool cut_before = false;
    bool cut_after = false;
};

Window error_window(std::string_view line, std::size_t at) {
    constexpr std::size_t kRing = kErrorWindow + 1;
    std::array<std::size_t, kRing> starts{};  // starts[i % kRing]: where character i begins
    const auto first_for = [](std::size_t column) { return column > kErrorWindow / 2 ? column - kErrorWindow / 2 : 0; };
    const auto* const begin = reinterpret_cast<const unsigned char*>(line.data());
    const auto* const end = begin + line.size();
    std::size_t count = 0;   // characters walked
    std::size_t column = 0;  // the character that holds `at`, once the walk is past it
    for (const auto* p = begin; p < end; ++count) {
        const auto offset = static_cast<std::size_t>(p - begin);
        starts[count % kRing] = offset;
        if (offset <= at) {
            column = count;
        } else if (count == first_for(column) + kErrorWindow) {
            // A whole window from its first character, and a character after it.
            const std::size_t first = count - kErrorWindow;
            return {starts[first % kRing], offset, first > 0, true};
        }
        p += utf8::decode(p, end).length;
    }
    if (at >= line.size()) column = count;
    starts[count % kRing] = line.size();
    if (count <= kErrorWindow) return {0, line.size(), false, false};
    const std::size_t first = std::min(first_for(column), count - kErrorWindow);
    return {starts[first % kRing], starts[(first + kErrorWindow) % kRing], first > 0, first + kErrorWindow < count};
}

}  // namespace

std::string format_error(std::string_view text, std::string_view message, std::size_t offset) {
    if (offset > text.size()) offset = text.size();
    LineIndex lines(text, LineIndex::Keep::kLast);
    const Position position = Locator(lines).at(offset);
    const std::size_t number = lines.line_of(offset);
    const std::size_t line_start = lines.start(number);
    std::string_view line = lines.text(number);
    // Nor is a carriage return shown that ends the text.
    if (line_start + line.size() == text.size() && line.ends_with('\r')) line.remove_suffix(1);

    std::string out(message);
    out += " at line " + std::to_string(position.line) + " column " + std::to_string(position.column) + "\n";
    std::size_t at = offset - line_start;  // the offending byte within `line`
    // A long line shows a window around the column: half of it before, the rest after.
    std::string_view before, after;
    if (line.size() > kErrorWindow) {
        const Window window = error_window(line, at);
        if (window.cut_before) before = "...";
        if (window.cut_after) after = "...";
        at -= window.begin;
        line = line.substr(window.begin, window.end - window.begin);
    }
    out += before;
    out += displayable(line);
    out += after;
    std::string caret(before.size(), ' ');
    utf8::for_each_character(line.substr(0, at), [&](const utf8::Character& character, std::string_view bytes) {
        if (bytes == "\t") {
            caret += '\t';
        } else {
            // As many columns as displayable shows the character in.
            caret += utf8::reorders_or_hides(character.code_point) && character.valid ? std::string(8, ' ')
                                                                                      : std::string(1, ' ');
        }
    });
    out += '\n';
    out += caret;
    out += "^\n";
    return out;
}

std::string displayable(std::string_view text, Tabs tabs) {
    std::string out;
    out.reserve(text.size());
    utf8::for_each_character(text, [&](const utf8::Character& character, std::string_view bytes) {
        const char32_t c = character.code_point;
        const bool control = (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F);
        if (!character.valid || control) {
            out += utf8::kReplacement;
        } else if (tabs == Tabs::kEscape && (c == '\t' || c == '\\')) {
            out += c == '\t' ? "\\t" : "\\\\";
        } else if (utf8::reorders_or_hides(c)) {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += bytes;
        }
    });
    return out;
}

}  // namespace admin_cli::json
