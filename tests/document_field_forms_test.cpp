// The field forms, as tables of good and bad cases: each bad case breaks the form in one place,
// next to a good case that differs from it only there.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/field_forms.hpp"

namespace {

using admin_cli::document::address_form;
using admin_cli::document::AddressForm;
using admin_cli::document::Alias;
using admin_cli::document::alias_of;
using admin_cli::document::alias_tag;
using admin_cli::document::is_alias_tag;
using admin_cli::document::is_phone;
using admin_cli::document::is_place_id;
using admin_cli::document::is_token;

// A token of three segments of the given lengths.
std::string token(std::size_t header, std::size_t payload, std::size_t signature) {
    return "eyJ" + std::string(header - 3, 'h') + ".eyJ" + std::string(payload - 3, 'p') + "." +
           std::string(signature - 1, 's') + "_";
}

TEST(DocumentFieldForms, AliasTagOfAName) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"Kleine M\xc3\xb6we & S\xc3\xb6hne Grill", "KleineMoeweSoehneGrill"},
        {"ALIBABA D\xc3\xb6ner und Pizza", "ALIBABADoenerundPizza"},
        {"\xc3\x87\x61\xc4\x9f Kebap", "CagKebap"},                                // Ç and ğ
        {"Br\xc3\xbc\x63ke's Caf\xc3\xa9 / Bar-Grill `1`", "BrckesCafBarGrill1"},  // other letters dropped
        {"", ""},
    };
    for (const auto& [name, tag] : cases) EXPECT_EQ(alias_tag(name), tag) << name;
    // The tag is judged without being made: each case's tag matches, and no tag that differs from it
    // by a character, longer, shorter or in another letter case.
    for (const auto& [name, tag] : cases) {
        const std::string own(tag);
        EXPECT_TRUE(is_alias_tag(own, name)) << name;
        EXPECT_FALSE(is_alias_tag(own + "x", name)) << name;
        EXPECT_FALSE(is_alias_tag("x" + own, name)) << name;
        if (own.empty()) continue;
        EXPECT_FALSE(is_alias_tag(own.substr(1), name)) << name;
        EXPECT_FALSE(is_alias_tag(own.substr(0, own.size() - 1), name)) << name;
        std::string other_case = own;
        other_case[0] = static_cast<char>(other_case[0] ^ 0x20);
        EXPECT_FALSE(is_alias_tag(other_case, name)) << name;
    }
}

TEST(DocumentFieldForms, AddressForms) {
    using Form = std::optional<AddressForm>;
    const std::vector<std::pair<std::string_view, Form>> cases = {
        {"Lindenweg 3, 01067 Dresden", AddressForm::kStreetTown},
        {"Stra\xc3\x9f\x65 des Friedens 112b, 99423 Weimar", AddressForm::kStreetTown},
        {"Am Markt 1, 99423 Weimar, Th\xc3\xbcringen, Germany", AddressForm::kStreetTownStateCountry},
        {"Am Markt 1 Altstadt, 99423 Weimar, Th\xc3\xbcringen, Germany", AddressForm::kStreetTownStateCountry},
        {"(Altstadt), 99423 Weimar, Th\xc3\xbcringen, Germany", AddressForm::kStreetTownStateCountry},
        {"Schlossgut, Am Park, 01234 Moritzburg", AddressForm::kPlaceStreetTown},
        {"01234 Moritzburg", AddressForm::kTown},
        {"Lindenweg, 01067 Dresden", std::nullopt},       // no house number
        {"Lindenweg 1234, 01067 Dresden", std::nullopt},  // four digits
        {"Lindenweg 3A, 01067 Dresden", std::nullopt},    // capital letter
        {"Lindenweg 3ab, 01067 Dresden", std::nullopt},   // two letters
        {"Lindenweg 3, 1067 Dresden", std::nullopt},      // four-digit postcode
        {"Lindenweg 3, 01067Dresden", std::nullopt},      // no space before the town
        {"Lindenweg 3,01067 Dresden", std::nullopt},      // no space after the comma
        {"Lindenweg 3, 01067 Dresden ", std::nullopt},    // trailing space
        {"Lindenweg  3, 01067 Dresden", std::nullopt},    // doubled space
        {"Am Markt 1, 99423 Weimar, Th\xc3\xbcringen, Deutschland", std::nullopt},
        {"Am Markt 1, 99423 Weimar, Germany", std::nullopt},  // no state
        {"Dresden", std::nullopt},
        {"", std::nullopt},
        // Each part of each form, broken once.
        {"Lindenweg 999, 01067 Dresden", AddressForm::kStreetTown},
        {"Lindenweg 0z, 01067 Dresden", AddressForm::kStreetTown},
        {"Lindenweg a, 01067 Dresden", std::nullopt},               // a letter without digits
        {"3, 01067 Dresden", std::nullopt},                         // no street
        {"Lindenweg 3, 01067 Dresden 2", std::nullopt},             // a digit in the town
        {"Lindenweg 3, 0106a Dresden", std::nullopt},               // a letter in the postcode
        {"Lindenweg 3, 01067  Dresden", std::nullopt},              // two spaces after the postcode
        {"Lindenweg 3, 01067 ", std::nullopt},                      // no town
        {"Lindenweg 3, 010678 Dresden", std::nullopt},              // six digits
        {"Lindenweg 3, 01067 Dresden, ", std::nullopt},             // an empty third part
        {"Schloss 2, Am Park, 01234 Moritzburg", std::nullopt},     // a digit in the place
        {"Schlossgut, Am Park 2, 01234 Moritzburg", std::nullopt},  // a digit in the street of that form
        {"Schlossgut, , 01234 Moritzburg", std::nullopt},
        {"Schlossgut, Am Park, Moritzburg", std::nullopt},  // no postcode
        {"Schlossgut, Am Park, 01234 Moritzburg, Sachsen", std::nullopt},
        {"Am Markt 1 Altstadt2, 99423 Weimar, Th\xc3\xbcringen, Germany", std::nullopt},    // a digit in the place
        {"Am Markt 1234 Altstadt, 99423 Weimar, Th\xc3\xbcringen, Germany", std::nullopt},  // four digits
        {"Am Markt Altstadt, 99423 Weimar, Th\xc3\xbcringen, Germany", std::nullopt},       // no house number
        {"(Altstadt 2), 99423 Weimar, Th\xc3\xbcringen, Germany", std::nullopt},            // a digit in the district
        {"(Altstadt, 99423 Weimar, Th\xc3\xbcringen, Germany", std::nullopt},               // unclosed
        {"(), 99423 Weimar, Th\xc3\xbcringen, Germany", std::nullopt},
        {"(Altstadt ), 99423 Weimar, Th\xc3\xbcringen, Germany", std::nullopt},  // a space inside
        {"( Altstadt), 99423 Weimar, Th\xc3\xbcringen, Germany", std::nullopt},
        {"Am Markt 1, 99423 Weimar, Th\xc3\xbcringen 2, Germany", std::nullopt},  // a digit in the state
        {"Am Markt 1, Weimar, Th\xc3\xbcringen, Germany", std::nullopt},          // no postcode
        {"Am Markt 1, 99423 Weimar, Th\xc3\xbcringen, Germany, EU", std::nullopt},
        {"Am Markt 1, 99423 Weimar, Th\xc3\xbcringen, germany", std::nullopt},
        {"01234", std::nullopt},
        {"1234 Moritzburg", std::nullopt},
        {"A 1, B, C, D, E, F, 99423 Weimar, Germany", std::nullopt},  // more parts than any form has
    };
    for (const auto& [address, form] : cases) EXPECT_EQ(address_form(address), form) << address;
}

TEST(DocumentFieldForms, Aliases) {
    const std::vector<std::pair<std::string_view, std::optional<Alias>>> cases = {
        {"info+linde@tischgast.de", Alias{"linde", "tischgast.de"}},
        {"info+KleineMoeweSoehneGrill@tischgast.de", Alias{"KleineMoeweSoehneGrill", "tischgast.de"}},
        {"info+a@b", Alias{"a", "b"}},
        {"info+linde-zwei@mail.example.de", Alias{"linde-zwei", "mail.example.de"}},
        {"info+@tischgast.de", std::nullopt},        // no tag
        {"info@tischgast.de", std::nullopt},         // no plus
        {"info+linde@", std::nullopt},               // no domain
        {"info+linde", std::nullopt},                // no at sign
        {"info+linde@tisch@gast.de", std::nullopt},  // two at signs
        {"info+lin de@tischgast.de", std::nullopt},  // a space
        {"info+linde2@tischgast.de", std::nullopt},  // a digit in the tag
        {"info+linde@tischgast2.de", std::nullopt},  // a digit in the domain
        {"info+lin+de@tischgast.de", std::nullopt},  // a second plus
        {"info++linde@tischgast.de", std::nullopt},
        {"info+linde@tisch+gast.de", std::nullopt},
        {"info+l\xc3\xb6we@tischgast.de", std::nullopt},  // not ASCII
        {"kontakt+linde@tischgast.de", std::nullopt},
        {"Info+linde@tischgast.de", std::nullopt},
        {"xinfo+linde@tischgast.de", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [email, alias] : cases) {
        const auto found = alias_of(email);
        EXPECT_EQ(found, alias) << email << ": "
                                << (found ? std::string(found->tag) + " at " + std::string(found->domain) : "none");
    }
}

TEST(DocumentFieldForms, Phones) {
    const std::vector<std::pair<std::string_view, bool>> cases = {
        {"+49 151 2345678", true},   {"+49 1512 34567890", true},
        {"+49 1512 3456789", true},  {"+49 151 23456789", true},
        {"+49 0151 2345678", false}, {"+49 251 2345678", false},
        {"+49 151 234567", false},   {"+49 151 234567890", false},
        {"+49 15 2345678", false},   {"+49 15123 2345678", false},
        {"0151 2345678", false},     {"+491512345678", false},
        {"+49 151  2345678", false}, {"+49 151 2345678 ", false},
        {"+49 151 234567a", false},  {"+49 15a 2345678", false},
        {"+48 151 2345678", false},  {"49 151 2345678", false},
        {"+49 151-2345678", false},  {"+49  151 2345678", false},
        {"+49 151 2345 678", false}, {"", false},
    };
    for (const auto& [text, good] : cases) EXPECT_EQ(is_phone(text), good) << text;
}

TEST(DocumentFieldForms, Tokens) {
    const std::string good = token(36, 100, 43);
    const std::vector<std::pair<std::string, bool>> cases = {
        {good, true},
        {token(36, 90, 43), true},
        {token(36, 115, 43), true},
        {token(36, 89, 43), false},
        {token(36, 116, 43), false},
        {token(35, 100, 43), false},
        {token(37, 100, 43), false},
        {token(36, 100, 42), false},
        {token(36, 100, 44), false},
        {token(36, 100, 42) + "=", false},         // padding
        {good.substr(0, good.rfind('.')), false},  // two segments
        {good + ".x", false},                      // four segments
        {"+" + good.substr(1), false},             // not base64url
        {good.substr(0, 10) + "/" + good.substr(11), false},
        {good.substr(0, 36) + "." + good.substr(37, 50) + "!" + good.substr(88), false},
        {good.substr(0, good.size() - 1) + "-", true},
        {"", false},
        {"..", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(is_token(text), expected) << text;
}

TEST(DocumentFieldForms, PlaceIds) {
    const std::vector<std::pair<std::string_view, bool>> cases = {
        {"ChIJAbCdEfGhIjKlMnOpQrStUvW", true},        {"ChIJ-bCdEfGhIjKlMnOpQrStUv_", true},
        {"012345678901234567890123456", true},        {"ChIJAbCdEfGhIjKlMnOpQrStUv", false},
        {"ChIJAbCdEfGhIjKlMnOpQrStUvWx", false},      {"ChIJAbCdEfGhIjKlMnOpQrStUv.", false},
        {"ChIJAbCdEfGhIjKlMnOpQrStUv=", false},       {"ChIJAbCdEfGhIjKlMnOpQrStU v", false},
        {"ChIJAbCdEfGhIjKlMnOpQrSt\xc3\xbcv", false}, {"", false},
    };
    for (const auto& [text, good] : cases) EXPECT_EQ(is_place_id(text), good) << text;
}

}  // namespace
