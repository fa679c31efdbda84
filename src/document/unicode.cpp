// Normalization forms D and C and case folding over the generated tables, with the Hangul
// syllables composed and decomposed arithmetically.
#include "document/unicode.hpp"

#include <algorithm>

#include "json/utf8.hpp"

namespace admin_cli::document::unicode {

namespace {

constexpr char32_t kHangulFirst = 0xAC00;
constexpr char32_t kLeadFirst = 0x1100;
constexpr char32_t kVowelFirst = 0x1161;
constexpr char32_t kTrailFirst = 0x11A7;
constexpr char32_t kLeadCount = 19;
constexpr char32_t kVowelCount = 21;
constexpr char32_t kTrailCount = 28;
constexpr char32_t kSyllablesPerLead = kVowelCount * kTrailCount;
constexpr char32_t kHangulCount = kLeadCount * kSyllablesPerLead;

std::uint8_t combining_class(char32_t c) {
    const auto found = std::upper_bound(kCombiningClasses.begin(), kCombiningClasses.end(), c,
                                        [](char32_t code, const CombiningClass& row) { return code < row.first; });
    if (found == kCombiningClasses.begin()) return 0;
    const CombiningClass& row = *(found - 1);
    return c <= row.last ? row.value : 0;
}

const Mapping* mapping_of(std::span<const Mapping> table, char32_t c) {
    const auto found = std::lower_bound(table.begin(), table.end(), c,
                                        [](const Mapping& row, char32_t code) { return row.code < code; });
    return found != table.end() && found->code == c ? &*found : nullptr;
}

void append_mapped(std::u32string& out, std::span<const Mapping> table, std::span<const char32_t> pool, char32_t c) {
    if (const Mapping* row = mapping_of(table, c)) {
        out.append(pool.data() + row->offset, row->length);
    } else {
        out += c;
    }
}

// The primary composite of `first` and `second`, or 0.
char32_t composite_of(char32_t first, char32_t second) {
    if (first >= kLeadFirst && first < kLeadFirst + kLeadCount && second >= kVowelFirst &&
        second < kVowelFirst + kVowelCount) {
        return kHangulFirst + ((first - kLeadFirst) * kVowelCount + (second - kVowelFirst)) * kTrailCount;
    }
    if (first >= kHangulFirst && first < kHangulFirst + kHangulCount && (first - kHangulFirst) % kTrailCount == 0 &&
        second > kTrailFirst && second < kTrailFirst + kTrailCount) {
        return first + (second - kTrailFirst);
    }
    const auto found = std::lower_bound(kCompositions.begin(), kCompositions.end(), std::pair(first, second),
                                        [](const Composition& row, const std::pair<char32_t, char32_t>& key) {
                                            return std::pair(row.first, row.second) < key;
                                        });
    return found != kCompositions.end() && found->first == first && found->second == second ? found->composite : 0;
}

}  // namespace

std::u32string code_points(std::string_view text) {
    std::u32string out;
    json::utf8::for_each_character(text, [&](const json::utf8::Character& character, std::string_view) {
        out += character.valid ? character.code_point : U'\uFFFD';
    });
    return out;
}

std::u32string nfd(std::u32string_view text) {
    std::u32string out;
    for (const char32_t c : text) {
        if (c >= kHangulFirst && c < kHangulFirst + kHangulCount) {
            const char32_t index = c - kHangulFirst;
            out += kLeadFirst + index / kSyllablesPerLead;
            out += kVowelFirst + (index % kSyllablesPerLead) / kTrailCount;
            if (index % kTrailCount != 0) out += kTrailFirst + index % kTrailCount;
        } else {
            append_mapped(out, kDecompositions, kDecompositionPool, c);
        }
    }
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
    std::u32string out = nfd(text);
    // The canonical composition: each character joins the last starter when nothing between them
    // blocks it (a character of the same or a higher combining class, or a starter).
    std::size_t starter = std::u32string::npos;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char32_t c = out[i];
        const std::uint8_t current = combining_class(c);
        if (starter != std::u32string::npos) {
            const std::uint8_t before = combining_class(out[kept - 1]);
            const bool blocked = kept != starter + 1 && (before == 0 || before >= current);
            if (!blocked) {
                if (const char32_t composite = composite_of(out[starter], c); composite != 0) {
                    out[starter] = composite;
                    continue;
                }
            }
        }
        if (current == 0) starter = kept;
        out[kept++] = c;
    }
    out.resize(kept);
    return out;
}

std::u32string case_folded(std::u32string_view text) {
    std::u32string out;
    for (const char32_t c : text) append_mapped(out, kFoldings, kFoldingPool, c);
    return out;
}

bool is_nfc(std::string_view text) { return is_nfc(code_points(text)); }

bool is_nfc(std::u32string_view points) {
    // Below U+0300 no character decomposes into one that composes differently, nor combines with
    // the one before it: most names are answered without normalizing them.
    if (std::all_of(points.begin(), points.end(), [](char32_t c) { return c < 0x300; })) return true;
    return nfc(points) == points;
}

std::u32string caseless_key(std::string_view text) { return nfd(case_folded(nfd(code_points(text)))); }

bool hidden(char32_t c) {
    if (json::utf8::reorders_or_hides(c)) return true;
    const auto found = std::upper_bound(kHidden.begin(), kHidden.end(), c,
                                        [](char32_t code, const Range& row) { return code < row.first; });
    return found != kHidden.begin() && c <= (found - 1)->last;
}

}  // namespace admin_cli::document::unicode
