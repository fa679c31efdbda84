// The Unicode data behind the name warnings, held against the Unicode Character Database of
// Debian's unicode-data package: the version the library carries, the database's own
// normalization conformance test, its case foldings and the categories of what does not show.
#include "document/unicode.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

namespace unicode = admin_cli::document::unicode;

const std::string kDatabase = "/usr/share/unicode";

bool database_has(const std::string& name) { return ::access((kDatabase + "/" + name).c_str(), R_OK) == 0; }

std::u32string hex_points(std::string_view field) {
    std::u32string out;
    for (std::size_t at = 0; at < field.size();) {
        while (at < field.size() && field[at] == ' ') ++at;
        if (at == field.size()) break;
        std::size_t used = 0;
        out += static_cast<char32_t>(std::stoul(std::string(field.substr(at)), &used, 16));
        at += used;
    }
    return out;
}

// The fields of each data line of a database file, comments and blank lines left out.
std::vector<std::vector<std::string>> data_lines(const std::string& name) {
    std::ifstream in(kDatabase + "/" + name);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        std::vector<std::string> fields;
        for (std::size_t at = 0;;) {
            const std::size_t semicolon = line.find(';', at);
            std::string field = line.substr(at, semicolon - at);
            field.erase(0, field.find_first_not_of(' '));
            field.erase(field.find_last_not_of(' ') + 1);
            fields.push_back(field);
            if (semicolon == std::string::npos) break;
            at = semicolon + 1;
        }
        rows.push_back(fields);
    }
    return rows;
}

std::string hex(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

TEST(Unicode, TheLibraryCarriesTheVersionWeName) {
    EXPECT_EQ(unicode::library_version(), unicode::kVersion);
    if (!database_has("CaseFolding.txt")) GTEST_SKIP() << "no " << kDatabase << " (apt-get install unicode-data)";
    std::ifstream in(kDatabase + "/CaseFolding.txt");
    std::string first_line;
    std::getline(in, first_line);
    std::smatch version;
    ASSERT_TRUE(std::regex_search(first_line, version, std::regex(R"(CaseFolding-([0-9.]+)\.txt)"))) << first_line;
    EXPECT_EQ(version[1].str(), unicode::kVersion) << "the installed database is another version than the library's";
}

// NormalizationTest.txt: for each line c1;c2;c3;c4;c5, NFC(c1) = NFC(c2) = NFC(c3) = c2,
// NFC(c4) = NFC(c5) = c4, NFD(c1..c3) = c3 and NFD(c4, c5) = c5.
TEST(UnicodeRun, NormalizationAsTheDatabasesConformanceTest) {
    const std::string path = kDatabase + "/NormalizationTest.txt.bz2";
    if (::access(path.c_str(), R_OK) != 0 || ::access("/usr/bin/bzcat", X_OK) != 0)
        GTEST_SKIP() << "no " << path << " (apt-get install unicode-data bzip2)";
    admin_cli::testing::starting_a_process();
    const std::unique_ptr<FILE, int (*)(FILE*)> in(::popen(("/usr/bin/bzcat " + path).c_str(), "r"), ::pclose);
    ASSERT_TRUE(in);
    std::size_t lines = 0;
    std::size_t failures = 0;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, in.get()) != nullptr) {
        const std::string line(buffer);
        if (line.empty() || line[0] == '#' || line[0] == '@') continue;
        std::vector<std::u32string> c;
        std::size_t at = 0;
        for (int i = 0; i < 5; ++i) {
            const std::size_t semicolon = line.find(';', at);
            c.push_back(hex_points(std::string_view(line).substr(at, semicolon - at)));
            at = semicolon + 1;
        }
        ++lines;
        bool ok = true;
        for (int i = 0; i < 3; ++i) ok = ok && unicode::nfc(c[i]) == c[1] && unicode::nfd(c[i]) == c[2];
        for (int i = 3; i < 5; ++i) ok = ok && unicode::nfc(c[i]) == c[3] && unicode::nfd(c[i]) == c[4];
        for (int i = 0; i < 5; ++i) ok = ok && unicode::is_nfc(c[i]) == (c[i] == c[i < 3 ? 1 : 3]);
        if (!ok && ++failures <= 5) ADD_FAILURE() << "line " << line;
    }
    ASSERT_GT(lines, 0u) << "no test lines read from " << path;
    EXPECT_EQ(failures, 0u);
}

// CaseFolding.txt: every character folds as its C or F line says, and every other one to itself.
TEST(Unicode, CaseFoldingAsTheDatabase) {
    if (!database_has("CaseFolding.txt")) GTEST_SKIP() << "no " << kDatabase << " (apt-get install unicode-data)";
    std::map<char32_t, std::u32string> folding;
    for (const auto& fields : data_lines("CaseFolding.txt")) {
        if (fields.size() >= 3 && (fields[1] == "C" || fields[1] == "F"))
            folding[hex_points(fields[0])[0]] = hex_points(fields[2]);
    }
    ASSERT_FALSE(folding.empty()) << "no foldings read from CaseFolding.txt";
    std::size_t failures = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const auto found = folding.find(c);
        const std::u32string expected = found == folding.end() ? std::u32string(1, c) : found->second;
        if (unicode::case_folded(std::u32string(1, c)) != expected && ++failures <= 5)
            ADD_FAILURE() << hex(c) << " does not fold as CaseFolding.txt says";
    }
    EXPECT_EQ(failures, 0u);
}

// What does not show: the categories Cc, Cf, Co, Cn, Zl and Zp of UnicodeData.txt, and the
// default-ignorable code points of DerivedCoreProperties.txt but for the variation selectors.
TEST(Unicode, HiddenCharactersAsTheDatabasesCategories) {
    if (!database_has("UnicodeData.txt") || !database_has("DerivedCoreProperties.txt"))
        GTEST_SKIP() << "no " << kDatabase << " (apt-get install unicode-data)";
    std::map<char32_t, std::string> category;
    char32_t range_first = 0;
    for (const auto& fields : data_lines("UnicodeData.txt")) {
        const char32_t code = hex_points(fields[0])[0];
        if (fields[1].ends_with(", First>")) {
            range_first = code;
            continue;
        }
        const char32_t first = fields[1].ends_with(", Last>") ? range_first : code;
        for (char32_t c = first; c <= code; ++c) category[c] = fields[2];
    }
    std::set<char32_t> ignorable;
    for (const auto& fields : data_lines("DerivedCoreProperties.txt")) {
        if (fields.size() < 2 || fields[1] != "Default_Ignorable_Code_Point") continue;
        const std::size_t dots = fields[0].find("..");
        const char32_t first = hex_points(fields[0].substr(0, dots))[0];
        const char32_t last = dots == std::string::npos ? first : hex_points(fields[0].substr(dots + 2))[0];
        for (char32_t c = first; c <= last; ++c) ignorable.insert(c);
    }
    ASSERT_FALSE(category.empty()) << "no characters read from UnicodeData.txt";
    std::size_t failures = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const auto found = category.find(c);
        const std::string kind = found == category.end() ? "Cn" : found->second;
        const bool variation_selector = (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
        const bool expected = kind == "Cc" || kind == "Cf" || kind == "Co" || kind == "Cn" || kind == "Zl" ||
                              kind == "Zp" || (ignorable.count(c) != 0 && !variation_selector);
        if (unicode::hidden(c) != expected && ++failures <= 5)
            ADD_FAILURE() << hex(c) << " (" << kind << ") is " << (expected ? "" : "not ") << "hidden in the database";
    }
    EXPECT_EQ(failures, 0u);
}

// The answers on a name's UTF-8, which take an ASCII name from its bytes, equal those on its code
// points, for ASCII names of every kind (spaces, controls, letter case, every character) and others.
TEST(Unicode, NamesFromTheirBytesAsFromTheirCodePoints) {
    std::string every_ascii;
    for (int c = 0; c < 0x80; ++c) every_ascii += static_cast<char>(c);
    const std::string names[] = {
        "",
        "Zum Hirsch",
        "ZUM HIRSCH",
        "  Odd   spaces ",
        "tab\there",
        "bell\a",
        std::string("nul\0in", 6),
        "del\x7F",
        "@[\\]^_`{|}~",
        every_ascii,
        "Caf\u00e9 M\u00fcller",
        "CAF\u00c9 M\u00dcLLER",
        "Cafe\u0301",
        "Stra\u00dfe",
        "STRASSE",
        "\u212Aelvin",
        "A\u202eB",
        "soft\u00adhyphen",
        "\u1100\u1161",
        "\u01c4",
        "\ufb01ne",
        "\xff not UTF-8",
        "\u0130stanbul",
    };
    std::string key = "left from before";
    for (const std::string& name : names) {
        const std::u32string points = unicode::code_points(name);
        unicode::caseless_key(name, key);
        EXPECT_EQ(key, unicode::caseless_key(points)) << name;
        EXPECT_EQ(unicode::is_nfc(name), unicode::is_nfc(points)) << name;
        EXPECT_EQ(unicode::has_hidden(name), std::any_of(points.begin(), points.end(), unicode::hidden)) << name;
    }
    // Keys are UTF-8 that compare as bytes: an ASCII name's is its lower case, and another name can share it.
    unicode::caseless_key("ZUM Hirsch", key);
    EXPECT_EQ(key, "zum hirsch");
    unicode::caseless_key("\u212Aelvin", key);
    EXPECT_EQ(key, "kelvin");
}

}  // namespace
