// Unicode normalization held to the Unicode Character Database: its conformance test, and the
// committed tables against their generator's output.
#include "document/unicode.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

using admin_cli::testing::kSourceDir;
using admin_cli::testing::ProcessResult;
using admin_cli::testing::run_process;
namespace unicode = admin_cli::document::unicode;

std::u32string hex_points(std::string_view field) {
    std::u32string out;
    for (std::size_t at = 0; at < field.size();) {
        std::size_t used = 0;
        out += static_cast<char32_t>(std::stoul(std::string(field.substr(at)), &used, 16));
        at += used;
        while (at < field.size() && field[at] == ' ') ++at;
    }
    return out;
}

// NormalizationTest.txt of the Unicode Character Database (Debian's unicode-data): for each line
// c1;c2;c3;c4;c5, NFC(c1) = NFC(c2) = NFC(c3) = c2, NFC(c4) = NFC(c5) = c4, NFD(c1..c3) = c3 and
// NFD(c4, c5) = c5.
TEST(UnicodeRun, NormalizationAsTheDatabasesConformanceTest) {
    const char* path = "/usr/share/unicode/NormalizationTest.txt.bz2";
    if (::access(path, R_OK) != 0 || ::access("/usr/bin/bzcat", X_OK) != 0)
        GTEST_SKIP() << "no " << path << " (apt-get install unicode-data bzip2)";
    admin_cli::testing::starting_a_process();
    const std::unique_ptr<FILE, int (*)(FILE*)> in(::popen((std::string("/usr/bin/bzcat ") + path).c_str(), "r"),
                                                   ::pclose);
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
    EXPECT_GT(lines, 10000u);
    EXPECT_EQ(failures, 0u);
}

// The committed tables are what tools/unicode_tables.py writes from the installed database, so
// that a regenerated file shows as a change only when the database changed.
TEST(UnicodeRun, TheCommittedTablesAreTheGenerators) {
    if (::access("/usr/share/unicode/UnicodeData.txt", R_OK) != 0 || ::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/share/unicode or python3 (apt-get install unicode-data python3)";
    const ProcessResult generated = run_process({"/usr/bin/python3", kSourceDir + "/tools/unicode_tables.py"});
    ASSERT_EQ(generated.status, 0) << generated.err;
    EXPECT_TRUE(generated.out == admin_cli::testing::read_file(kSourceDir + "/src/document/unicode_tables.cpp"))
        << "regenerate with tools/unicode_tables.py >src/document/unicode_tables.cpp";
}

}  // namespace
