// The forms of a registry document's fields: addresses, mail aliases and their tags, phone
// numbers, tokens and place identifiers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace admin_cli::document {

// The four address forms of the document.
enum class AddressForm {
    kStreetTown,              // "Street 12a, 01234 Town"
    kStreetTownStateCountry,  // the same, then ", State, Germany"; a place name may follow the house
                              // number ("Street 9 Place"), or "(District)" stand in place of the street
    kPlaceStreetTown,         // "Place, Street, 01234 Town"
    kTown,                    // "01234 Town"
};

// The form of `address`, or nullopt when it has none of the four.
std::optional<AddressForm> address_form(std::string_view address);

// The parts of a mail alias "info+<tag>@<domain>"; both views point into the alias given.
struct Alias {
    std::string_view tag;
    std::string_view domain;

    friend bool operator==(const Alias&, const Alias&) = default;
};

// The tag and domain of `email`, or nullopt when it is not "info+<tag>@<domain>" with a non-empty
// tag and domain, one at sign, and only ASCII without digits, spaces or a further "+".
std::optional<Alias> alias_of(std::string_view email);

// The alias tag of a compact entry, made from its name: letter case kept, "ö" written "oe", "Ç"
// written "C", "ğ" written "g", every other character that is not an ASCII letter or digit dropped.
std::string alias_tag(std::string_view name);
// Whether `tag` is alias_tag(name); made piece by piece, without the tag's text.
bool is_alias_tag(std::string_view tag, std::string_view name);

// Whether `text` is "+49", a space, a prefix of 3 or 4 digits beginning with 1, a space and 7 or 8
// digits.
bool is_phone(std::string_view text);

// Whether `text` is three base64url segments without padding, of 36, 90 to 115 and 43 characters,
// joined by ".".
bool is_token(std::string_view text);

// Whether `text` is 27 base64url characters (letters, digits, "-" and "_").
bool is_place_id(std::string_view text);

}  // namespace admin_cli::document
