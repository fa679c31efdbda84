// Normalization forms D and C, case folding and the characters that do not show, over
// libutf8proc's tables; the canonical ordering of combining marks is done here, on code points.
#include "document/unicode.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <vector>

#include "document/text.hpp"
#include "json/utf8.hpp"

namespace admin_cli::document::unicode {

namespace {

const utf8proc_property_t& property_of(char32_t c) { return *utf8proc_get_property(static_cast<utf8proc_int32_t>(c)); }

std::uint8_t combining_class(char32_t c) { return static_cast<std::uint8_t>(property_of(c).combining_class); }

// Appends what the library maps `c` to under `options` (a canonical decomposition, a case
// folding), or `c` itself when it maps to nothing.
void append_mapped(std::u32string& out, char32_t c, utf8proc_option_t options) {
    utf8proc_int32_t mapped[8];
    int boundary = 0;
    utf8proc_ssize_t length =
        utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), mapped, std::size(mapped), options, &boundary);
    if (length < 0) {
        out += c;
        return;
    }
    if (static_cast<std::size_t>(length) <= std::size(mapped)) {
        for (utf8proc_ssize_t i = 0; i < length; ++i) out += static_cast<char32_t>(mapped[i]);
        return;
    }
    std::vector<utf8proc_int32_t> longer(static_cast<std::size_t>(length));
    boundary = 0;
    length = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), longer.data(), length, options, &boundary);
    for (utf8proc_ssize_t i = 0; i < length; ++i) out += static_cast<char32_t>(longer[static_cast<std::size_t>(i)]);
}

// Calls `visit` with each code point of UTF-8 `text` in order, a byte that starts no character as
// U+FFFD.
template <class Visit>
void for_each_code_point(std::string_view text, const Visit& visit) {
    json::utf8::for_each_character(text, [&](const json::utf8::Character& character, std::string_view) {
        visit(character.valid ? character.code_point : U'\uFFFD');
    });
}

// Below U+0300 no character decomposes into one that composes differently, nor combines with the
// one before it: a text of such characters alone is in NFC.
bool composes_as_it_stands(char32_t c) { return c < 0x300; }

}  // namespace

std::string_view library_version() { return utf8proc_unicode_version(); }

std::u32string code_points(std::string_view text) {
    std::u32string out;
    for_each_code_point(text, [&](char32_t c) { out += c; });
    return out;
}

std::u32string nfd(std::u32string_view text) {
    std::u32string out;
    for (const char32_t c : text) append_mapped(out, c, UTF8PROC_DECOMPOSE);
    // The canonical ordering: each run of non-starters sorted by combining class, stably.
    for (std::size_t start = 0; start < out.size();) {
        if (combining_class(out[start]) == 0) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < out.size() && combining_class(out[end]) != 0) ++end;
        std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(start),
                         out.begin() + static_cast<std::ptrdiff_t>(end),
                         [](char32_t a, char32_t b) { return combining_class(a) < combining_class(b); });
        start = end;
    }
    return out;
}

std::u32string nfc(std::u32string_view text) {
    const std::u32string decomposed = nfd(text);
    std::vector<utf8proc_int32_t> points(decomposed.begin(), decomposed.end());
    // The canonical composition of a text already in canonical order, the composition exclusions
    // kept apart (what the library calls stable); it only shortens the text.
    const utf8proc_ssize_t length =
        utf8proc_normalize_utf32(points.data(), static_cast<utf8proc_ssize_t>(points.size()),
                                 static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_STABLE));
    if (length < 0) return decomposed;
    return std::u32string(points.begin(), points.begin() + length);
}

std::u32string case_folded(std::u32string_view text) {
    std::u32string out;
    for (const char32_t c : text) append_mapped(out, c, UTF8PROC_CASEFOLD);
    return out;
}

bool is_nfc(std::string_view text) {
    if (is_ascii(text)) return true;
    bool as_it_stands = true;
    for_each_code_point(text, [&](char32_t c) { as_it_stands = as_it_stands && composes_as_it_stands(c); });
    return as_it_stands || is_nfc(code_points(text));
}

bool is_nfc(std::u32string_view points) {
    // Most names are answered without normalizing them.
    if (std::all_of(points.begin(), points.end(), composes_as_it_stands)) return true;
    return nfc(points) == points;
}

void caseless_key(std::string_view text, std::string& key) {
    if (!is_ascii(text)) {
        key = caseless_key(code_points(text));
        return;
    }
    key.assign(text);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

std::string caseless_key(std::u32string_view points) {
    std::string key;
    for (const char32_t c : nfd(case_folded(nfd(points)))) json::utf8::append(key, c);
    return key;
}

bool has_hidden(std::string_view text) {
    if (!is_ascii(text)) {
        bool found = false;
        for_each_code_point(text, [&](char32_t c) { found = found || hidden(c); });
        return found;
    }
    // hidden() of each ASCII character, asked once.
    static const std::array<bool, 0x80> kAsciiHidden = [] {
        std::array<bool, 0x80> table{};
        for (char32_t c = 0; c < table.size(); ++c) table[c] = hidden(c);
        return table;
    }();
    return std::any_of(text.begin(), text.end(), [](char c) { return kAsciiHidden[static_cast<unsigned char>(c)]; });
}

bool hidden(char32_t c) {
    if (json::utf8::reorders_or_hides(c)) return true;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_CO:
        case UTF8PROC_CATEGORY_CN:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP: return true;
        default: break;
    }
    // Variation selectors are default-ignorable, but they only choose a glyph.
    const bool variation_selector = (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
    return property_of(c).ignorable && !variation_selector;
}

}  // namespace admin_cli::document::unicode
