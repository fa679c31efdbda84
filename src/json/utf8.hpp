// UTF-8 decoding, the one decoder of the project: the validation of one encoded character that the
// reader and the position functions share, the decode of one character and a walk over a text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace admin_cli::json::utf8 {

// U+FFFD REPLACEMENT CHARACTER as UTF-8, what the writers put for a byte that starts no character.
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Writes code point `cp` (at most U+10FFFF, no surrogate) as UTF-8 at `out`, which has room for
// four bytes; returns the number of bytes written (1 to 4): the one encoder.
inline std::size_t encode(std::uint32_t cp, char* out) noexcept {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Appends code point `cp` (at most U+10FFFF, no surrogate) to `out` as UTF-8.
inline void append(std::string& out, std::uint32_t cp) {
    char bytes[4];
    out.append(bytes, encode(cp, bytes));
}

// Whether `c` reorders, hides or breaks the text it stands in on a display: the bidirectional
// controls U+202A to U+202E and U+2066 to U+2069, the zero-width and invisible U+200B to U+200F,
// U+2060 and U+FEFF, and the separators U+2028 and U+2029.
constexpr bool reorders_or_hides(char32_t c) noexcept {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || (c >= 0x200B && c <= 0x200F) ||
           c == 0x2060 || c == 0xFEFF || c == 0x2028 || c == 0x2029;
}

// The length (2 to 4) of the well-formed multi-byte UTF-8 sequence that starts at `p`, or 0 when
// the bytes in [p, end) do not start one: a stray continuation byte, an overlong form, a
// surrogate code point (U+D800 to U+DFFF), a code point beyond U+10FFFF, or a truncated sequence.
// Requires p < end and *p >= 0x80 (ASCII is the caller's fast path).
inline std::size_t sequence_length(const unsigned char* p, const unsigned char* end) noexcept {
    const unsigned char lead = *p;
    std::size_t length = 0;
    // The range that the second byte must lie in depends on the lead byte: this is what rules
    // out overlong forms, surrogates and code points above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) < length) return 0;
    if (p[1] < low || p[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    }
    return length;
}

// One decoded character: its code point and the number of bytes it took (1 to 4). A byte that
// starts no well-formed sequence decodes as `valid == false` with length 1.
struct Character {
    char32_t code_point = 0;
    std::size_t length = 1;
    bool valid = true;
};

// Decodes the character at `p`. Requires p < end.
inline Character decode(const unsigned char* p, const unsigned char* end) noexcept {
    if (*p < 0x80) return Character{*p, 1, true};
    const std::size_t length = sequence_length(p, end);
    if (length == 0) return Character{0, 1, false};
    char32_t code_point = *p & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) code_point = (code_point << 6) | (p[i] & 0x3F);
    return Character{code_point, length, true};
}

// Calls `visit(character, bytes)` for each character of `text` in order, `bytes` being its part of
// `text`: each well-formed sequence once, and each byte that starts none on its own (not valid).
template <class Visit>
void for_each_character(std::string_view text, Visit visit) {
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    for (const auto* p = begin; p < end;) {
        const Character character = decode(p, end);
        visit(character, text.substr(static_cast<std::size_t>(p - begin), character.length));
        p += character.length;
    }
}

}  // namespace admin_cli::json::utf8
