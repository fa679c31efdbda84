// The committed registry document, held to its stated properties: sizes and encoding, letters,
// the two blocks, names, addresses, aliases, phones, place identifiers, tokens, opening hours, the
// roster's signatures, the document conventions, and what the loader hands out.
#include "services/registry_document.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "document/conventions.hpp"
#include "document/field_forms.hpp"
#include "models/restaurant.hpp"
#include "runner/stop.hpp"
#include "services/restaurant.hpp"

namespace {

using admin_cli::document::address_form;
using admin_cli::document::AddressForm;
using admin_cli::document::alias_tag;
using admin_cli::document::convention_findings;
using admin_cli::models::restaurant::DaySchedule;
using admin_cli::models::restaurant::JsonRestaurant;
using admin_cli::models::restaurant::read_restaurants;
using admin_cli::models::restaurant::Time;
using admin_cli::services::restaurant::registry_document;
using admin_cli::services::restaurant::tests::kDesignatedRestaurant;
using admin_cli::services::restaurant::tests::kRoster;
using admin_cli::services::restaurant::tests::kWeek;
using admin_cli::services::restaurant::tests::registry;
using admin_cli::services::restaurant::tests::schedule_signature_or_fault;

// Zero-based record indexes below kEntries cover the whole document; the two block sizes add up to
// it, 35 + 24 = 59.
constexpr std::size_t kEntries = 59;
// Record indexes are zero-based, so index 34 is the last expanded entry and index 35 is entry 36,
// the first compact one.
constexpr std::size_t kExpanded = 35;  // entries 1 to 35; the compact block is entries 36 to 59

class CommittedDocument : public ::testing::Test {
protected:
    // Each test gets a fresh copy of the document text and its decoded records. A fatal failure
    // here, from FAIL() or ASSERT_EQ, ends SetUp and skips the test body, so no test ever runs
    // against records that are missing or short.
    void SetUp() override {
        text = registry_document();
        auto read = read_restaurants(text);
        // The decode error carries its line and column, so a broken document points at the exact
        // spot instead of failing the count check below.
        if (!read.ok()) {
            FAIL() << "the document does not decode: " << read.error().message << " at line " << read.error().line
                   << " column " << read.error().column;
        }
        records = std::move(read).value();
        ASSERT_EQ(records.size(), kEntries) << "59 entries";
    }

    // Takes the zero-based record index: expanded(34) is true and expanded(35) is false.
    [[nodiscard]] bool expanded(std::size_t index) const { return index < kExpanded; }

    // This view refers to the text that registry_document() returns; it is not a copy owned by the
    // fixture.
    std::string_view text;
    std::vector<JsonRestaurant> records;
};

// The code points of a UTF-8 text (the text is known to be valid UTF-8).
std::vector<std::uint32_t> code_points(std::string_view text) {
    // Decodes by the lead byte alone and does not validate continuation bytes. That is why the
    // input must already be valid UTF-8.
    std::vector<std::uint32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's range gives the sequence length. Below 0x80 is one byte, below 0xE0 two,
        // below 0xF0 three, and anything else four.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Shifting 0x7F right by the length keeps the lead byte's payload bits: 0x1F for two
        // bytes, 0x0F for three, 0x07 for four. For example, the bytes C3 BC give 0xC3 & 0x1F =
        // 0x03, then (0x03 << 6) | (0xBC & 0x3F) = 0xFC.
        std::uint32_t point = length == 1 ? lead : lead & (0x7Fu >> length);
        // The bound on i + k keeps a sequence cut short at the end of the text from reading past
        // it. Such a point is pushed with fewer payload bits.
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        points.push_back(point);
        // The index advances by the decoded length even when the text ran out early, and the loop
        // condition then ends the scan.
        i += length;
    }
    return points;
}

// A std::map keeps the counts sorted by code point, so two maps compare equal only when they hold
// the same letters with the same counts.
std::map<std::uint32_t, std::size_t> non_ascii(std::string_view text) {
    std::map<std::uint32_t, std::size_t> counts;
    for (std::uint32_t point : code_points(text)) {
        if (point >= 0x80) ++counts[point];
    }
    return counts;
}

constexpr std::uint32_t kSharpS = 0xDF, kUUmlaut = 0xFC, kOUmlaut = 0xF6, kAUmlaut = 0xE4, kCCedilla = 0xC7,
                        kGBreve = 0x11F;

// When the text ends with a newline, the final remove_prefix leaves it empty and the loop stops,
// so no empty last line is produced. A tail without a newline becomes the last line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        lines.push_back(text.substr(0, newline));
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
    return lines;
}

// Turns a time into minutes since midnight so times compare as numbers; for example, 14:30 gives
// 870.
std::size_t minutes_of(const Time& time) { return time.hours * 60 + time.minutes; }

// The byte and code-point counts differ by 71. That equals the 71 non-ASCII letters counted in
// NonAsciiLetters (33 + 19 + 15 + 2 + 1 + 1), each of which takes two bytes in UTF-8.
TEST_F(CommittedDocument, SizeAndEncoding) {
    EXPECT_EQ(text.size(), 82785u) << "bytes";
    EXPECT_EQ(code_points(text).size(), 82714u) << "characters";
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2589) << "lines, each ended by a newline";
    EXPECT_TRUE(text.ends_with("\n]\n")) << "last line is ] alone, then the final newline";
    EXPECT_TRUE(text.starts_with("[\n")) << "first line is [ alone (so no byte-order mark)";
    EXPECT_EQ(text.find('\r'), std::string_view::npos) << "no carriage return";
    EXPECT_EQ(text.find('\\'), std::string_view::npos) << "no backslash";
}

TEST_F(CommittedDocument, NonAsciiLetters) {
    const std::map<std::uint32_t, std::size_t> expected = {{kSharpS, 33}, {kUUmlaut, 19}, {kOUmlaut, 15},
                                                           {kAUmlaut, 2}, {kCCedilla, 1}, {kGBreve, 1}};
    EXPECT_EQ(non_ascii(text), expected) << "non-ASCII letters: only these, as single precomposed characters";

    // The letters are tallied per field. Comparing the sums with the whole-document counts below
    // shows that no non-ASCII letter occurs outside names and addresses.
    std::map<std::uint32_t, std::size_t> in_names, in_addresses;
    for (const auto& record : records) {
        for (const auto& [point, count] : non_ascii(record.name)) in_names[point] += count;
        for (const auto& [point, count] : non_ascii(record.address)) in_addresses[point] += count;
        EXPECT_TRUE(non_ascii(record.email).empty()) << "aliases are ASCII: " << record.email;
        if (record.phone) {
            EXPECT_TRUE(non_ascii(*record.phone).empty()) << "phones are ASCII";
        }
        if (record.google_place_id) {
            EXPECT_TRUE(non_ascii(*record.google_place_id).empty()) << "place ids are ASCII";
        }
    }
    std::set<std::uint32_t> name_letters, address_letters;
    for (const auto& entry : in_names) name_letters.insert(entry.first);
    for (const auto& entry : in_addresses) address_letters.insert(entry.first);
    EXPECT_EQ(name_letters, (std::set<std::uint32_t>{kOUmlaut, kUUmlaut, kCCedilla, kGBreve})) << "letters of names";
    EXPECT_EQ(address_letters, (std::set<std::uint32_t>{kSharpS, kUUmlaut, kOUmlaut, kAUmlaut}))
        << "letters of addresses";
    EXPECT_EQ(in_addresses[kSharpS], 33u) << "every sharp s stands in an address";
    // The totals from names plus addresses must equal the whole-text counts. Any leftover would
    // mean the letter also appears in a key, a token or another field.
    for (const auto& [point, count] : expected) {
        EXPECT_EQ(in_names[point] + in_addresses[point], count)
            << "letter U+" << std::hex << point << " occurs only in names and addresses (not in tokens or keys)";
    }
}

TEST_F(CommittedDocument, TwoBlocksAndTheirKeys) {
    std::size_t compact_lines = 0, token_lines = 0, place_id_lines = 0, phone_keys = 0;
    // Compact entries are one line each, starting with a tab and an opening brace-quote. Expanded
    // entries put each key on its own line, indented by two tabs, so the indentation tells the two
    // blocks apart.
    for (std::string_view line : lines_of(text)) {
        if (line.starts_with("\t{\"")) {
            ++compact_lines;
            EXPECT_EQ(line.find("\"token\""), std::string_view::npos) << "no token in the compact block";
            EXPECT_EQ(line.find("\"googlePlaceId\""), std::string_view::npos) << "no place id in the compact block";
            // The phone key is counted on compact lines only; the check below proves that expanded
            // lines never carry it.
            if (line.find("\"phone\":") != std::string_view::npos) ++phone_keys;
        }
        if (line.starts_with("\t\t\"token\": ")) ++token_lines;
        if (line.starts_with("\t\t\"googlePlaceId\": ")) ++place_id_lines;
        EXPECT_FALSE(line.starts_with("\t\t\"phone\"")) << "no phone in the expanded block";
    }
    EXPECT_EQ(compact_lines, 24u) << "24 compact entries";
    EXPECT_EQ(token_lines, kExpanded) << "token in all 35 expanded entries";
    EXPECT_EQ(place_id_lines, kExpanded) << "googlePlaceId in all 35 expanded entries";
    EXPECT_EQ(phone_keys, 15u) << "phone in 15 of the 24 compact entries";
    // The decoded records must agree with the raw-line scan: a place id exactly where expanded(i)
    // is true, and a phone never there.
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].google_place_id.has_value(), expanded(i))
            << "place id exactly in the expanded block, record " << i + 1;
        if (expanded(i)) {
            EXPECT_FALSE(records[i].phone) << "no phone in the expanded block, record " << i + 1;
        }
    }
}

TEST_F(CommittedDocument, Names) {
    std::set<std::string> names, folded;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string& name = records[i].name;
        names.insert(name);
        // std::tolower works byte by byte, so only ASCII letters fold. The multi-byte capital is
        // replaced separately just below.
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The capital non-ASCII letter of the names, folded as well.
        for (auto at = lower.find("\xc3\x87"); at != std::string::npos; at = lower.find("\xc3\x87"))
            lower.replace(at, 2, "\xc3\xa7");
        // If two names differ only in letter case, the folded set ends up smaller than kEntries.
        folded.insert(lower);

        // Length is measured in code points, not bytes, so a name with umlauts is not counted as
        // longer than it reads.
        const std::size_t length = code_points(name).size();
        EXPECT_GE(length, 5u) << "name length: " << name;
        EXPECT_LE(length, 37u) << "name length: " << name;
        EXPECT_FALSE(name.starts_with(' ') || name.ends_with(' ')) << "no leading or trailing space: " << name;
        EXPECT_EQ(name.find("  "), std::string::npos) << "single spaces: " << name;
        for (std::uint32_t point : code_points(name)) {
            const bool letter = (point >= 'a' && point <= 'z') || (point >= 'A' && point <= 'Z') || point == kOUmlaut ||
                                point == kUUmlaut || point == kCCedilla || point == kGBreve;
            const bool allowed =
                letter || point == ' ' || point == '&' || point == '-' || point == '\'' || point == '/' || point == '`';
            EXPECT_TRUE(allowed) << "name characters: U+" << std::hex << point << " in " << name;
        }
    }
    EXPECT_EQ(names.size(), kEntries) << "59 distinct names";
    EXPECT_EQ(folded.size(), kEntries) << "59 distinct names when letter case is ignored";
    // Index 45 is entry 46. Subtracting kExpanded (45 − 35 = 10) makes it the 11th entry of the
    // compact block.
    EXPECT_EQ(records[45].name, kDesignatedRestaurant) << "ALIBABA is entry 46, the 11th of the compact block";
    std::set<char> punctuation;
    for (const auto& record : records) {
        for (char c : record.name) {
            if (c == '&' || c == '-' || c == '\'' || c == '/' || c == '`') punctuation.insert(c);
        }
    }
    EXPECT_EQ(punctuation, (std::set<char>{'&', '-', '\'', '/', '`'}))
        << "names use each of & - ' / and the grave accent";
}

TEST_F(CommittedDocument, Addresses) {
    std::map<AddressForm, std::size_t> expanded_forms, compact_forms;
    std::size_t district_after_number = 0, district_without_street = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string& address = records[i].address;
        const std::size_t length = code_points(address).size();
        EXPECT_GE(length, 25u) << "address length: " << address;
        EXPECT_LE(length, 76u) << "address length: " << address;
        const auto form = address_form(address);
        ASSERT_TRUE(form) << "address form: " << address;
        // The conditional picks which map to count into, so each address form is tallied
        // separately per block.
        ++(expanded(i) ? expanded_forms : compact_forms)[*form];
        // Indexes 0 to 24 are entries 1 to 25, all in the expanded block.
        if (i < 25) {
            EXPECT_EQ(*form, AddressForm::kStreetTown) << "entries 1 to 25: street and town, " << address;
        }
        if (expanded(i) && i >= 25) {
            EXPECT_EQ(*form, AddressForm::kStreetTownStateCountry)
                << "entries 26 to 35: with state and country, " << address;
            // Takes the first segment of the address, up to the first comma and space. For the
            // state-and-country form this is the street part or a parenthesised district.
            const std::string_view first(address.data(), address.find(", "));
            // A first segment that opens with a parenthesis holds only a district, with no street.
            if (first.starts_with('(')) {
                ++district_without_street;
            } else if (!std::isdigit(static_cast<unsigned char>(first.back())) &&
                       !std::isdigit(static_cast<unsigned char>(first[first.size() - 2]))) {
                // Both of the last two characters must be non-digits to count as a place name
                // after the number. A segment ending "12" is not counted, and neither is one
                // ending "12a", because its second-to-last character is a digit.
                ++district_after_number;
            }
        }
    }
    EXPECT_EQ(expanded_forms, (std::map<AddressForm, std::size_t>{{AddressForm::kStreetTown, 25},
                                                                  {AddressForm::kStreetTownStateCountry, 10}}))
        << "address forms of the expanded block";
    EXPECT_EQ(compact_forms,
              (std::map<AddressForm, std::size_t>{
                  {AddressForm::kStreetTown, 22}, {AddressForm::kPlaceStreetTown, 1}, {AddressForm::kTown, 1}}))
        << "address forms of the compact block";
    EXPECT_EQ(district_after_number, 3u) << "state-and-country addresses with a place name after the house number";
    EXPECT_EQ(district_without_street, 1u) << "state-and-country address with only a district in parentheses";
}

// The words of a name in lower case, each with every character but ASCII letters and digits dropped.
std::vector<std::string> folded_words(std::string_view name) {
    // The loop runs one step past the end so that i == name.size() flushes the last word.
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == ' ') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else if (std::isalnum(static_cast<unsigned char>(name[i])) && static_cast<unsigned char>(name[i]) < 0x80) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
        }
    }
    return words;
}

// Concatenates words[from, to) with no separator. For the words alpha, beta and gamma,
// joined(words, 1, 3) gives "betagamma", the form an alias tag takes.
std::string joined(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) text += words[i];
    return text;
}

TEST_F(CommittedDocument, Aliases) {
    std::set<std::string> domains;
    std::map<std::string, std::size_t> patterns;
    std::size_t drop_restaurant = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string& email = records[i].email;
        const std::size_t length = email.size();
        EXPECT_GE(length, 20u) << "alias length: " << email;
        EXPECT_LE(length, 42u) << "alias length: " << email;
        // No digit may appear anywhere in the alias, including its domain.
        EXPECT_TRUE(std::none_of(email.begin(), email.end(),
                                 [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            << "no digits in aliases: " << email;
        // The tag is taken at offset 5 below, which assumes this five-character "info+" prefix;
        // the ASSERT stops the test before a shorter alias could be cut wrongly.
        ASSERT_TRUE(email.starts_with("info+")) << "alias local part info+: " << email;
        const auto at = email.find('@');
        ASSERT_NE(at, std::string::npos) << "alias has an at sign: " << email;
        domains.insert(email.substr(at + 1));
        // The tag is the text between the "info+" prefix and the at sign.
        const std::string tag = email.substr(5, at - 5);
        if (!expanded(i)) {
            // Compact entries must follow the shared alias_tag rule exactly, so they skip the
            // pattern tally.
            EXPECT_EQ(tag, alias_tag(records[i].name)) << "compact tag rule";
            continue;
        }
        const auto words = folded_words(records[i].name);
        std::string pattern = "other";
        // The checks run in order and the first match wins. With the words alpha, beta and gamma:
        // "alphabetagamma" is the whole name, "betagamma" drops the first word, and "alpha" or
        // "alphabeta" is first words. Anything else stays "other".
        if (tag == joined(words, 0, words.size())) {
            pattern = "whole name";
        } else if (tag == joined(words, 1, words.size())) {
            pattern = "drop first word";
            if (records[i].name.starts_with("Restaurant ")) ++drop_restaurant;
        } else {
            // k stops before words.size(), so only proper prefixes count; the whole name was
            // already matched above.
            for (std::size_t k = 1; k < words.size(); ++k) {
                if (tag == joined(words, 0, k)) pattern = "first words";
            }
        }
        ++patterns[pattern];
    }
    EXPECT_EQ(domains.size(), 1u) << "one mail domain for all entries";
    EXPECT_EQ(patterns, (std::map<std::string, std::size_t>{
                            {"whole name", 12}, {"first words", 14}, {"drop first word", 6}, {"other", 3}}))
        << "tag patterns of the expanded block";
    EXPECT_EQ(drop_restaurant, 5u) << "tags that drop the first word \"Restaurant\"";
}

TEST_F(CommittedDocument, Phones) {
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> groupings;
    std::size_t phones = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!records[i].phone) continue;
        ++phones;
        const std::string& phone = *records[i].phone;
        EXPECT_FALSE(expanded(i)) << "phones only in the compact block";
        EXPECT_TRUE(phone.size() == 15 || phone.size() == 16) << "phone length: " << phone;
        ASSERT_TRUE(phone.starts_with("+49 ")) << "phone country code: " << phone;
        // The search starts at index 4, past the "+49 " prefix, so it finds the space between the
        // prefix group and the subscriber group.
        const auto space = phone.find(' ', 4);
        ASSERT_NE(space, std::string::npos) << "phone grouping: " << phone;
        EXPECT_EQ(phone[4], '1') << "mobile prefix begins with 1: " << phone;
        // The key is the pair of group lengths. A 15-character phone whose second space is at
        // index 7 gives {3, 7}: three prefix digits and seven after the space.
        ++groupings[{space - 4, phone.size() - space - 1}];
    }
    EXPECT_EQ(phones, 15u) << "15 phones";
    EXPECT_EQ(groupings,
              (std::map<std::pair<std::size_t, std::size_t>, std::size_t>{{{3, 7}, 8}, {{3, 8}, 4}, {{4, 7}, 3}}))
        << "phone groupings";
}

TEST_F(CommittedDocument, PlaceIdsAndTokens) {
    std::size_t place_ids = 0;
    for (const auto& record : records) {
        if (!record.google_place_id) continue;
        ++place_ids;
        const std::string& id = *record.google_place_id;
        EXPECT_EQ(id.size(), 27u) << "place id length: " << id;
        EXPECT_TRUE(
            std::all_of(id.begin(), id.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }))
            << "place id characters: " << id;
    }
    EXPECT_EQ(place_ids, kExpanded) << "35 place ids";

    std::size_t tokens = 0;
    // Tokens are read from the raw lines rather than the records, matching the two-tab layout of
    // the expanded block.
    const std::string_view key = "\t\t\"token\": \"";
    for (std::string_view line : lines_of(text)) {
        if (!line.starts_with(key)) continue;
        ++tokens;
        // Strips the key prefix and the two closing characters, quote and comma. The form of those
        // characters is asserted on the next line.
        const std::string_view token = line.substr(key.size(), line.size() - key.size() - 2);
        ASSERT_TRUE(line.ends_with("\",")) << "token line form";
        EXPECT_GE(token.size(), 171u) << "token length";
        EXPECT_LE(token.size(), 196u) << "token length";
        const auto first = token.find('.');
        // first + 1 starts the search just past the first dot, so second is the second dot or
        // npos.
        const auto second = token.find('.', first + 1);
        ASSERT_NE(second, std::string_view::npos) << "token of three segments: " << token;
        EXPECT_EQ(token.find('.', second + 1), std::string_view::npos) << "token of three segments: " << token;
        // Segment lengths come from the dot positions. The header spans [0, first), the payload
        // lies between the dots, and the signature runs after the second dot to the end.
        EXPECT_EQ(first, 36u) << "token header length";
        EXPECT_GE(second - first - 1, 90u) << "token payload length";
        EXPECT_LE(second - first - 1, 115u) << "token payload length";
        EXPECT_EQ(token.size() - second - 1, 43u) << "token signature length";
        // Only letters, digits, hyphen, underscore and the two dots are allowed. An equals sign,
        // plus or slash fails the check.
        EXPECT_TRUE(std::all_of(
            token.begin(), token.end(),
            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'; }))
            << "token is base64url without padding: " << token;
    }
    EXPECT_EQ(tokens, kExpanded) << "35 tokens";
}

TEST_F(CommittedDocument, OpeningHours) {
    std::size_t days = 0, closed = 0, open = 0, one_rule = 0, two_rules = 0, fifteen = 0, equal = 0;
    std::set<std::size_t> two_rule_entries, past_midnight_entries;
    std::map<std::size_t, std::size_t> past_midnight_closing;  // closing hour -> rules
    std::map<std::size_t, std::size_t> closed_per_entry;       // closed days -> entries
    std::map<std::string, std::size_t> closed_per_day;
    std::set<std::uint32_t> hours, minutes;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& schedule = records[i].schedule;
        // The designated entry is the only one allowed six day keys, and its missing day must be
        // Sunday.
        const bool designated = records[i].name == kDesignatedRestaurant;
        EXPECT_EQ(schedule.size(), designated ? 6u : 7u) << "day keys of " << records[i].name;
        if (designated) {
            EXPECT_FALSE(schedule.contains("Sunday")) << "ALIBABA has no Sunday";
        }
        std::size_t closed_days = 0;
        for (std::string_view key : kWeek) {
            // find returns null for a weekday the schedule lacks; that day is skipped without
            // being counted.
            const DaySchedule* day = schedule.find(key);
            if (day == nullptr) continue;
            ++days;
            if (day->closed) {
                // One closed day updates the overall, per-entry and per-weekday tallies at once.
                ++closed, ++closed_days, ++closed_per_day[std::string(key)];
                EXPECT_TRUE(day->rules.empty()) << "closed days have no rules";
                continue;
            }
            ++open;
            EXPECT_FALSE(day->rules.empty()) << "open days have a rule";
            if (day->rules.size() == 1) ++one_rule;
            if (day->rules.size() == 2) {
                ++two_rules;
                two_rule_entries.insert(i);
                EXPECT_TRUE(expanded(i)) << "two-rule days only in the expanded block";
                // With two rules, the gap runs from the first closing to the second opening. For
                // example, a first close at 14:30 (870 minutes) requires the second opening
                // between 16:30 and 18:30.
                const std::size_t first_close = minutes_of(day->rules[0].closing_time);
                const std::size_t second_open = minutes_of(day->rules[1].opening_time);
                EXPECT_GE(second_open, first_close + 120)
                    << "first rule ends 2 to 4 hours before the second, in " << records[i].name;
                EXPECT_LE(second_open, first_close + 240) << "break of 2 to 4 hours in " << records[i].name;
            }
            for (const auto& rule : day->rules) {
                for (const Time& time : {rule.opening_time, rule.closing_time}) {
                    hours.insert(time.hours);
                    minutes.insert(time.minutes);
                    if (time.minutes == 15) ++fifteen;
                }
                if (rule.opening_time == rule.closing_time) ++equal;
                // A closing time earlier in the day than the opening means the rule runs past
                // midnight. For example, 13:00-01:00 gives 60 < 780 and is tallied under closing
                // hour 1.
                if (minutes_of(rule.closing_time) < minutes_of(rule.opening_time)) {
                    ++past_midnight_closing[rule.closing_time.hours];
                    EXPECT_EQ(rule.closing_time.minutes, 0u) << "past-midnight rules close on the hour";
                    past_midnight_entries.insert(i);
                }
            }
        }
        ++closed_per_entry[closed_days];
    }
    // 412 = 58 entries × 7 days + 6 days for the designated entry. The closed and open counts
    // below sum to it, 45 + 367.
    EXPECT_EQ(days, 412u) << "day objects";
    EXPECT_EQ(closed, 45u) << "closed days";
    EXPECT_EQ(open, 367u) << "open days";
    // One-rule and two-rule days together make up every open day, 315 + 52 = 367.
    EXPECT_EQ(one_rule, 315u) << "one-rule days";
    EXPECT_EQ(two_rules, 52u) << "two-rule days";
    EXPECT_EQ(two_rule_entries.size(), 13u) << "entries with two-rule days";
    EXPECT_EQ(past_midnight_closing, (std::map<std::size_t, std::size_t>{{0, 12}, {1, 9}, {2, 2}, {3, 2}}))
        << "past-midnight rules by closing hour";
    EXPECT_EQ(past_midnight_entries.size(), 5u) << "entries with past-midnight rules";
    EXPECT_EQ(std::count_if(past_midnight_entries.begin(), past_midnight_entries.end(),
                            [&](std::size_t i) { return expanded(i); }),
              4)
        << "expanded entries with past-midnight rules";
    EXPECT_EQ(equal, 0u) << "no rule opens and closes at the same time";
    EXPECT_LE(*hours.rbegin(), 23u) << "hours 0 to 23 (midnight never 24)";
    // The smallest hour being 0, together with the upper bound above, shows that midnight is
    // written as 0, never 24.
    EXPECT_EQ(*hours.begin(), 0u) << "midnight written as hours 0";
    EXPECT_EQ(minutes, (std::set<std::uint32_t>{0, 15, 30})) << "minutes 0, 30 and 15";
    EXPECT_EQ(fifteen, 1u) << "minutes 15 once";
    // The entry counts sum to 59 (25 + 26 + 5 + 3), and the weekday counts below sum to the 45
    // closed days.
    EXPECT_EQ(closed_per_entry, (std::map<std::size_t, std::size_t>{{0, 25}, {1, 26}, {2, 5}, {3, 3}}))
        << "closed days per entry";
    EXPECT_EQ(closed_per_day,
              (std::map<std::string, std::size_t>{
                  {"Monday", 14}, {"Sunday", 13}, {"Tuesday", 7}, {"Wednesday", 6}, {"Saturday", 4}, {"Friday", 1}}))
        << "closed days per weekday (never Thursday)";
}

TEST_F(CommittedDocument, RosterSignatures) {
    const std::vector<std::string_view> signatures = {
        "12:00-20:00|12:00-20:00|12:00-20:00|12:00-20:00|12:00-21:00|12:00-21:00|closed",
        "13:00-01:00|13:00-01:00|13:00-01:00|13:00-01:00|13:00-03:00|13:00-03:00|13:00-01:00",
        "10:30-21:30|10:30-21:30|10:30-21:30|10:30-21:30|10:30-21:30|10:30-21:30|closed",
        "10:00-21:00|closed|10:00-21:00|10:00-21:00|10:00-21:00|11:00-22:00|11:00-22:00",
        "13:00-21:00|13:00-21:00|13:00-21:00|13:00-21:00|13:00-21:00|closed|13:00-21:00",
        "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|closed",
        "10:00-22:00|10:00-22:00|10:00-22:00|10:00-22:00|10:00-23:00|10:00-23:00|10:00-22:00",
        "11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00",
        "10:30-21:00|10:30-21:00|10:30-21:00|10:30-21:00|10:30-21:00|10:30-21:00|12:00-21:00",
        "11:00-21:30|11:00-21:30|11:00-21:30|11:00-21:30|11:00-21:30|11:00-21:30|16:00-21:30",
        "09:00-21:00|10:00-21:00|09:00-21:00|09:00-21:00|09:30-21:00|11:00-21:30|unknown",
        "11:00-15:00|11:00-15:00|11:00-15:00|11:00-15:00|11:00-15:00|17:00-21:00|17:00-21:00",
        "11:00-21:00|11:00-21:00|closed|11:00-21:00|11:00-21:00|11:00-21:00|13:00-21:00",
        "10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00",
        "10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00",
        "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00",
        "closed|closed|12:00-21:00|12:00-21:00|12:00-21:00|12:00-21:00|13:00-22:00",
        "11:00-20:00|11:00-20:00|11:00-20:00|11:00-20:00|11:00-20:00|11:00-20:00|12:00-19:30",
        "08:00-20:00|08:00-20:00|08:00-20:00|08:00-20:00|08:00-20:00|08:00-18:00|closed",
        "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00",
        "10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|closed",
        "10:30-20:30|10:30-20:30|10:30-20:30|10:30-20:30|10:30-20:30|11:30-20:30|closed",
        "10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|11:30-20:00",
        "10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|closed",
    };
    // Roster row r pairs with document entry kExpanded + r, so the roster lists the compact block
    // in document order.
    ASSERT_EQ(signatures.size(), kRoster.size()) << "24 roster rows";
    std::set<std::string_view> roster_names;
    std::size_t roster_phones = 0;
    for (std::size_t row = 0; row < kRoster.size(); ++row) {
        const JsonRestaurant& record = records[kExpanded + row];
        const auto result = schedule_signature_or_fault(record.schedule);
        // A schedule that cannot be signed is rendered as "stop: " plus its fault. The mismatch
        // message then shows the fault instead of an empty signature.
        const std::string signature = result.ok() ? result.signature : "stop: " + std::string(result.fault);
        EXPECT_EQ(signature, signatures[row]) << "signature of document entry " << kExpanded + row + 1;
        // Each expected signature is checked against both the document's schedule and the roster's
        // own schedule field, so the two stay in step.
        EXPECT_EQ(kRoster[row].schedule, signatures[row]) << "roster schedule of row " << row + 1;
        EXPECT_EQ(record.name, kRoster[row].name)
            << "roster row " << row + 1 << " is document entry " << kExpanded + row + 1;
        roster_names.insert(kRoster[row].name);
        if (kRoster[row].phone) ++roster_phones;
        // A roster row has a phone exactly when its document entry does, which ties the roster's
        // 15 phones to the compact block's 15.
        EXPECT_EQ(kRoster[row].phone.has_value(), record.phone.has_value()) << "roster phone of row " << row + 1;
    }
    EXPECT_EQ(roster_names.size(), kRoster.size()) << "24 distinct roster names";
    EXPECT_EQ(roster_phones, 15u) << "15 roster rows with a phone";
    EXPECT_EQ(kRoster[10].name, kDesignatedRestaurant) << "ALIBABA is roster row 11";
    // Roster names are only compact entries; no name from the expanded block may appear on the
    // roster.
    for (std::size_t i = 0; i < kExpanded; ++i) {
        EXPECT_EQ(roster_names.count(records[i].name), 0u) << "no expanded entry is on the roster: " << records[i].name;
    }
}

TEST_F(CommittedDocument, KeepsTheDocumentConventions) {
    std::string rendered;
    // Each finding is rendered as a "[rule] message" line, so a failure lists every broken
    // convention at once instead of just a count.
    for (const auto& finding : convention_findings(text, records))
        rendered += "[" + finding.rule + "] " + finding.message + "\n";
    EXPECT_EQ(rendered, "") << "document conventions";
}

TEST_F(CommittedDocument, LoaderHandsOutSeparateEqualLists) {
    // Two separate calls: the checks below compare their contents and then their storage.
    std::vector<JsonRestaurant> first = registry();
    std::vector<JsonRestaurant> second = registry();
    ASSERT_EQ(first.size(), kEntries) << "59 records per load";
    EXPECT_TRUE(first == second) << "two loads are equal";
    EXPECT_TRUE(first == records) << "a load equals the records read from the document";
    // Different data() pointers show that the two loads have separate element storage.
    EXPECT_NE(first.data(), second.data()) << "two loads are separate lists";
    // Mutating and shrinking the first load must leave the second equal to the fixture's records.
    // This shows that the loads do not share elements.
    first.front().name = "changed";
    first.pop_back();
    EXPECT_TRUE(second == records) << "changing one load leaves the other intact";
}

TEST_F(CommittedDocument, LoadedRecords) {
    const std::vector<JsonRestaurant> loaded = registry();
    // Index 45 is entry 46, the designated entry, as in the Names test.
    const JsonRestaurant& alibaba = loaded[45];
    EXPECT_EQ(alibaba.name, kDesignatedRestaurant) << "record 46 is ALIBABA";
    EXPECT_EQ(alibaba.schedule.size(), 6u) << "record 46 has six days";
    // The first six entries of kWeek must all be present; Sunday is checked separately because it
    // must be absent.
    for (std::size_t day = 0; day < 6; ++day) {
        EXPECT_TRUE(alibaba.schedule.contains(kWeek[day])) << "record 46 has " << kWeek[day];
    }
    EXPECT_FALSE(alibaba.schedule.contains("Sunday")) << "record 46 has no Sunday";
    std::size_t phones = 0;
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        if (i != 45) {
            EXPECT_EQ(loaded[i].schedule.size(), 7u) << "record " << i + 1 << " has seven days";
        }
        // Records split at kExpanded. Those before it carry a place id and no phone; those after
        // it carry no place id, and only some carry a phone.
        if (i < kExpanded) {
            EXPECT_TRUE(loaded[i].google_place_id) << "expanded record " << i + 1 << " has a place id";
            EXPECT_FALSE(loaded[i].phone) << "expanded record " << i + 1 << " has no phone";
        } else {
            EXPECT_FALSE(loaded[i].google_place_id) << "compact record " << i + 1 << " has no place id";
            if (loaded[i].phone) ++phones;
        }
    }
    EXPECT_EQ(phones, 15u) << "15 compact records carry a phone";
}

}  // namespace
