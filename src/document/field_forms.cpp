// The field forms of a registry document. The address forms, where "words" is non-empty text
// without commas and without leading, trailing or doubled spaces, and "place" is words without
// digits:
//
//   street-town               = street-number ", " town
//   street-town-state-country = (street-number | street-number-place | "(" place ")") ", " town
//                               ", " place ", Germany"
//   place-street-town         = place ", " place ", " town
//   town                      = 5 digits " " place
//   street-number             = words " " house
//   street-number-place       = words " " house " " place      (the first house number that a place follows)
//   house                     = 1 to 3 digits, then at most one lower-case ASCII letter
#include "document/field_forms.hpp"

#include <algorithm>
#include <array>

#include "document/text.hpp"

namespace admin_cli::document {

namespace {

bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_ascii_digit); }
bool has_digit(std::string_view text) { return std::any_of(text.begin(), text.end(), is_ascii_digit); }

// Non-empty text without a comma, without leading, trailing or doubled spaces.
bool is_words(std::string_view text) {
    return !text.empty() && text.front() != ' ' && text.back() != ' ' && text.find(',') == std::string_view::npos &&
           text.find("  ") == std::string_view::npos;
}

bool is_house_number(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && is_ascii_digit(text[digits])) ++digits;
    if (digits < 1 || digits > 3) return false;
    const std::string_view rest = text.substr(digits);
    return rest.empty() || (rest.size() == 1 && rest[0] >= 'a' && rest[0] <= 'z');
}

bool is_postcode_town(std::string_view text) {
    return text.size() > 6 && all_digits(text.substr(0, 5)) && text[5] == ' ' && is_words(text.substr(6)) &&
           !has_digit(text.substr(6));
}

// "Street 12a": a street name, a space, and a house number at the end.
bool is_street_number(std::string_view text) {
    const auto space = text.rfind(' ');
    if (space == std::string_view::npos) return false;
    return is_words(text.substr(0, space)) && is_house_number(text.substr(space + 1));
}

// "Street 12a Place": a house number between the street and a district or place name.
bool is_street_number_place(std::string_view text) {
    if (!is_words(text)) return false;
    for (std::size_t space = text.find(' '); space != std::string_view::npos; space = text.find(' ', space + 1)) {
        const auto next = text.find(' ', space + 1);
        if (next == std::string_view::npos) break;
        if (is_house_number(text.substr(space + 1, next - space - 1)) && !has_digit(text.substr(next + 1))) return true;
    }
    return false;
}

// "(District)".
bool is_parenthesised(std::string_view text) {
    return text.size() > 2 && text.front() == '(' && text.back() == ')' && is_words(text.substr(1, text.size() - 2)) &&
           !has_digit(text);
}

bool is_place(std::string_view text) { return is_words(text) && !has_digit(text); }

// The parts of an address, split at each ", ": as many as an address form has at most, and how many
// there are in all.
struct Parts {
    static constexpr std::size_t kMost = 4;
    std::array<std::string_view, kMost> part;
    std::size_t count = 0;
};

Parts split_parts(std::string_view text) {
    Parts parts;
    while (true) {
        const auto comma = text.find(", ");
        if (parts.count < Parts::kMost) parts.part[parts.count] = text.substr(0, comma);
        ++parts.count;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 2);
    }
    return parts;
}

// Calls `piece` with each piece of the alias tag of `name` in order (alias_tag).
template <class Piece>
void alias_tag_pieces(std::string_view name, const Piece& piece) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const std::string_view rest = name.substr(i);
        if (rest.starts_with("\xC3\xB6")) {  // ö
            piece("oe");
            ++i;
        } else if (rest.starts_with("\xC3\x87")) {  // Ç
            piece("C");
            ++i;
        } else if (rest.starts_with("\xC4\x9F")) {  // ğ
            piece("g");
            ++i;
        } else if (is_ascii_letter(name[i]) || is_ascii_digit(name[i])) {
            piece(name.substr(i, 1));
        }
    }
}

bool is_base64url(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return is_ascii_letter(c) || is_ascii_digit(c) || c == '-' || c == '_';
    });
}

}  // namespace

std::optional<AddressForm> address_form(std::string_view address) {
    const Parts split = split_parts(address);
    const auto& parts = split.part;
    const auto town_at = [&](std::size_t i) { return i < split.count && is_postcode_town(parts[i]); };
    switch (split.count) {
        case 1:
            if (town_at(0)) return AddressForm::kTown;
            break;
        case 2:
            if (is_street_number(parts[0]) && town_at(1)) return AddressForm::kStreetTown;
            break;
        case 3:
            if (is_place(parts[0]) && is_place(parts[1]) && town_at(2)) return AddressForm::kPlaceStreetTown;
            break;
        case 4:
            if ((is_street_number(parts[0]) || is_street_number_place(parts[0]) || is_parenthesised(parts[0])) &&
                town_at(1) && is_place(parts[2]) && parts[3] == "Germany") {
                return AddressForm::kStreetTownStateCountry;
            }
            break;
        default: break;
    }
    return std::nullopt;
}

std::string alias_tag(std::string_view name) {
    std::string tag;
    alias_tag_pieces(name, [&](std::string_view piece) { tag += piece; });
    return tag;
}

bool is_alias_tag(std::string_view tag, std::string_view name) {
    std::size_t at = 0;
    bool same = true;
    alias_tag_pieces(name, [&](std::string_view piece) {
        same = same && tag.substr(at).starts_with(piece);
        at += piece.size();
    });
    return same && at == tag.size();
}

std::optional<Alias> alias_of(std::string_view email) {
    const auto at = email.find('@');
    const bool form = email.starts_with("info+") && at != std::string_view::npos && at > 5 &&
                      email.find('@', at + 1) == std::string_view::npos && at + 1 < email.size() && is_ascii(email) &&
                      !has_digit(email) && email.find(' ') == std::string_view::npos &&
                      email.find('+', 5) == std::string_view::npos;
    if (!form) return std::nullopt;
    return Alias{email.substr(5, at - 5), email.substr(at + 1)};
}

bool is_phone(std::string_view text) {
    if (!text.starts_with("+49 ")) return false;
    text.remove_prefix(4);
    const auto space = text.find(' ');
    if (space == std::string_view::npos) return false;
    const std::string_view prefix = text.substr(0, space);
    const std::string_view subscriber = text.substr(space + 1);
    return (prefix.size() == 3 || prefix.size() == 4) && prefix.front() == '1' && all_digits(prefix) &&
           (subscriber.size() == 7 || subscriber.size() == 8) && all_digits(subscriber);
}

bool is_token(std::string_view text) {
    const auto first = text.find('.');
    if (first == std::string_view::npos) return false;
    const auto second = text.find('.', first + 1);
    if (second == std::string_view::npos) return false;
    const std::string_view header = text.substr(0, first);
    const std::string_view payload = text.substr(first + 1, second - first - 1);
    const std::string_view signature = text.substr(second + 1);
    return is_base64url(header) && is_base64url(payload) && is_base64url(signature) && header.size() == 36 &&
           payload.size() >= 90 && payload.size() <= 115 && signature.size() == 43;
}

bool is_place_id(std::string_view text) { return text.size() == 27 && is_base64url(text); }

}  // namespace admin_cli::document
