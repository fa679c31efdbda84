// UTF-8 validation of one encoded character, shared by the reader and the position functions.
#pragma once

#include <cstddef>

namespace admin_cli::json::utf8 {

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

}  // namespace admin_cli::json::utf8
