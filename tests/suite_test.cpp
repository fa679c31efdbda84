// The check suite end to end: admin_cli on the embedded document, its check table, and the suite
// built on small faulty documents.
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "services/registry_document.hpp"
#include "support.hpp"

namespace {

using admin_cli::testing::built;
using admin_cli::testing::mask_report;
using admin_cli::testing::run_process;

using namespace admin_cli::testing::suite_checks;

// Stop positions move whenever the check module is edited; the report around them is what counts.
std::string mask_positions(const std::string& report) {
    // Only the line and column after the path are replaced, and $1 keeps the path. For example,
    // "stopped at src/services/restaurant.cpp:88:5:" becomes "stopped at
    // src/services/restaurant.cpp:#:#:".
    return std::regex_replace(report, std::regex(R"((stopped at src/services/restaurant\.cpp):[0-9]+:[0-9]+:)"),
                              "$1:#:#:");
}

TEST(SuiteRun, PassesOnTheEmbeddedDocument) {
    // With no arguments, every check runs on the document the program carries.
    auto result = run_process({built("admin_cli")});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // The leading newline and "running 3 tests\n" together are exactly 17 characters.
    EXPECT_EQ(mask_report(result.out).substr(0, 17), "\nrunning 3 tests\n");
    for (const auto& name : {kAlibaba, kRoster, kDuplicate}) {
        // This only checks that each result line appears somewhere, not the order the lines come
        // in.
        EXPECT_NE(result.out.find("test " + name + " ... ok\n"), std::string::npos) << name;
    }
    // mask_report replaces the duration with "#s", so the summary line can be compared whole.
    EXPECT_TRUE(mask_report(result.out)
                    .ends_with("\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
                               "finished in #s\n\n"))
        << result.out;
    EXPECT_EQ(result.err, "");
}

// `--version`: the project's version, the size and SHA-256 of the document the binary carries and
// the SHA-256 of its roster, held against the files it was built from and against sha256sum where
// it is installed.
TEST(SuiteRun, VersionNamesTheEmbeddedDocumentAndRoster) {
    std::smatch m;
    const std::string cmake = admin_cli::testing::read_file(admin_cli::testing::kSourceDir + "/CMakeLists.txt");
    // The version is the digits and dots after "VERSION" in the project() call, and the pattern
    // requires a space after them.
    ASSERT_TRUE(std::regex_search(cmake, m, std::regex(R"(project\(admin_cli VERSION ([0-9.]+) )")));
    const std::string version = m[1];
    // The pattern must match the whole output. Group 1 is the version, 2 the document's byte
    // count, 3 and 4 the document's and roster's 64-digit hashes, and one newline ends it.
    const std::regex line(
        R"(^admin_cli ([0-9.]+) \(registry document: ([0-9]+) bytes, sha256 ([0-9a-f]{64}); roster: sha256 ([0-9a-f]{64})\)\n$)");

    // Each program is paired with the texts it was built from: the shipped one with its embedded
    // document and built roster, the faulty one with the fixture files.
    struct Suite {
        std::string program;
        std::string document;
        std::string roster;
    };
    const auto source = [](const std::string& path) {
        return admin_cli::testing::read_file(admin_cli::testing::kSourceDir + "/" + path);
    };
    const std::vector<Suite> suites = {
        {"admin_cli", std::string(admin_cli::services::restaurant::registry_document()),
         admin_cli::testing::read_file(admin_cli::testing::kBuiltRoster)},
        {"admin_cli_faulty", source("tests/fixtures/suite/faulty_registry.json"),
         source("tests/fixtures/registry/roster.json")},
    };
    std::set<std::string> hashes;
    for (const auto& suite : suites) {
        auto result = run_process({built(suite.program), "--version"});
        EXPECT_EQ(result.status, 0) << suite.program;
        EXPECT_EQ(result.err, "");
        const std::string out = result.out;
        ASSERT_TRUE(std::regex_match(out, m, line)) << out;
        EXPECT_EQ(m[1], version);
        // The byte count is compared as its decimal text against the size of the source file.
        EXPECT_EQ(m[2], std::to_string(suite.document.size())) << suite.program;
        hashes.insert(m[3]);
        hashes.insert(m[4]);
        // Without sha256sum, only the hashes' form is checked, not their values.
        if (::access("/usr/bin/sha256sum", X_OK) == 0) {
            for (const auto& [text, hash] :
                 {std::pair{suite.document, m[3].str()}, std::pair{suite.roster, m[4].str()}}) {
                admin_cli::testing::ProcessOptions input;
                input.input = text;
                EXPECT_EQ(run_process({"/usr/bin/sha256sum"}, input).out, hash + "  -\n") << suite.program;
            }
        }
    }
    // Two programs give four hashes in the set only if they are all different.
    EXPECT_EQ(hashes.size(), 2 * suites.size()) << "four files, four hashes";
}

TEST(SuiteRun, ListsItsChecksInTableOrder) {
    auto result = run_process({built("admin_cli"), "--list"});
    EXPECT_EQ(result.status, 0);
    // Each check is listed as "name: test" in table order, followed by a blank line and the
    // totals.
    EXPECT_EQ(result.out,
              kAlibaba + ": test\n" + kRoster + ": test\n" + kDuplicate + ": test\n\n3 tests, 0 benchmarks\n");
}

// Each descriptor's span covers the check function's name in the check module's source.
TEST(SuiteRun, DescriptorsLocateTheCheckFunctions) {
    auto result = run_process({built("admin_cli"), "--list", "--format", "json"});
    ASSERT_EQ(result.status, 0);
    const std::string source =
        admin_cli::testing::read_file(admin_cli::testing::kSourceDir + "/src/services/restaurant.cpp");
    std::vector<std::string> lines;
    std::istringstream in(source);
    // The source is kept as a vector of lines, so a 1-based start_line indexes it as lines[line_no
    // - 1].
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    // The span fields must follow "name" on the same output line, in this order.
    const std::regex entry(
        R"re("name":"([^"]+)".*"source_path":"([^"]+)","start_line":([0-9]+),"start_col":([0-9]+),"end_line":([0-9]+),"end_col":([0-9]+))re");
    int checks = 0;
    std::istringstream listing(result.out);
    for (std::string line; std::getline(listing, line);) {
        std::smatch m;
        // Only lines that hold an entry count toward `checks`.
        if (!std::regex_search(line, m, entry)) continue;
        ++checks;
        const std::string name = m[1];
        // The function is the part after the last "::". For example, kDuplicate gives
        // "registry_has_no_duplicate_restaurant_names".
        const std::string function = name.substr(name.rfind("::") + 2);
        EXPECT_EQ(m[2], "src/services/restaurant.cpp");
        // Columns are 1-based and end is exclusive. For example, start 5 and end 12 cover the 7
        // characters at indexes 4 to 10.
        const auto line_no = std::stoul(m[3]), start = std::stoul(m[4]), end = std::stoul(m[6]);
        // A span must start and end on the same line.
        EXPECT_EQ(m[3], m[5]);
        ASSERT_LE(line_no, lines.size()) << name;
        const std::string& declared = lines[line_no - 1];
        // Checking this bound first keeps the substr below within the declared line.
        ASSERT_LE(end - 1, declared.size()) << name;
        EXPECT_EQ(declared.substr(start - 1, end - start), function) << name << " at line " << line_no;
        // find returns the first "name() {" on the line, so the span must be that definition and
        // not a later mention of the name.
        EXPECT_EQ(declared.find(function + "() {"), start - 1) << "the span names the check function itself";
    }
    EXPECT_EQ(checks, 3) << result.out;
}

TEST(SuiteRun, FilterSelectsOneCheck) {
    // The positional argument selects checks by name. Only kDuplicate matches, and the other two
    // are counted as filtered out.
    auto result = run_process({built("admin_cli"), "duplicate"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(
        mask_report(result.out),
        "\nrunning 1 test\ntest " + kDuplicate +
            " ... ok\n\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 2 filtered out; finished in #s\n\n");
}

// A document with a duplicate name and a designated restaurant with seven days: every check fails,
// each with its own stop report, and only the first stop of the process carries the hint.
TEST(SuiteRun, ReportsEveryFailureOfAFaultyDocument) {
    // With one thread, the result lines and failure sections come in table order, so the whole
    // output can be compared exactly.
    auto result = run_process({built("admin_cli_faulty"), "--test-threads", "1"}, {});
    // Exit status 101 marks a run in which checks failed.
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.err, "");
    // mask_report turns the thread id into "#", and mask_positions does the same for the stop
    // position.
    const std::string stopped = "' (#) stopped at src/services/restaurant.cpp:#:#:\n";
    // Only the first failure section carries the backtrace note.
    EXPECT_EQ(
        mask_positions(mask_report(result.out)),
        "\nrunning 3 tests\n"
        "test " +
            kAlibaba +
            " ... FAILED\n"
            "test " +
            kRoster +
            " ... FAILED\n"
            "test " +
            kDuplicate +
            " ... FAILED\n"
            "\nfailures:\n\n"
            "---- " +
            kAlibaba +
            " stdout ----\n"
            "\nthread '" +
            kAlibaba + stopped +
            "ALIBABA D\xc3\xb6ner und Pizza day count\n  left: 7\n right: 6\n"
            "note: run with `ADMIN_CLI_BACKTRACE=1` environment variable to display a backtrace\n"
            "\n"
            "---- " +
            kRoster +
            " stdout ----\n"
            "\nthread '" +
            kRoster + stopped +
            "assertion `left == right` failed\n  left: 1\n right: 24\n"
            "\n"
            "---- " +
            kDuplicate +
            " stdout ----\n"
            "\nthread '" +
            kDuplicate + stopped +
            "duplicate restaurant name: Imbiss Am Markt\n"
            "\n"
            "\nfailures:\n"
            "    " +
            kAlibaba +
            "\n"
            "    " +
            kRoster +
            "\n"
            "    " +
            kDuplicate +
            "\n"
            "\ntest result: FAILED. 0 passed; 3 failed; 0 ignored; 0 measured; 0 filtered out; finished in #s\n\n");
}

TEST(SuiteRun, AnUndecodableDocumentStopsEveryCheckWithTheReadError) {
    // The document cannot be read, so all three checks stop with the same read error, whichever
    // thread runs them.
    auto result = run_process({built("admin_cli_undecodable"), "--test-threads", "2"}, {});
    EXPECT_EQ(result.status, 101);
    const std::string message =
        "\nthe registry document could not be decoded: ReadError(\"invalid type: string \\\"no\\\", expected a boolean\", "
        "line: 2, column: 149)\n";
    std::size_t count = 0;
    // This counts each occurrence of the message, searching again from one character past the last
    // hit.
    for (auto at = result.out.find(message); at != std::string::npos; at = result.out.find(message, at + 1)) ++count;
    EXPECT_EQ(count, 3u) << result.out;
    EXPECT_NE(result.out.find("test result: FAILED. 0 passed; 3 failed;"), std::string::npos);
}

// The suite on a document whose restaurant name and address hold terminal controls, line breaks
// and workflow commands (`admin_cli_hostile`, built from the fixtures' document): the console
// report, its log file and the stop reports of `--no-capture` show them only through the display
// function, while the JSON form keeps the texts, escaped by its own rules.
TEST(SuiteRun, HostileTextsReachTheConsoleOnlyThroughTheDisplayFunction) {
    const std::string log =
        admin_cli::testing::kBinaryDir + "/Suite_HostileTexts." + std::to_string(::getpid()) + ".log";
    // The log path includes this process's id, so runs sharing a build folder write separate
    // files.
    auto result = run_process({built("admin_cli_hostile"), "--test-threads", "1", "--logfile", log});
    const std::string logged = admin_cli::testing::read_file(log);
    // The log is removed before anything is asserted, so a failing expectation leaves no file
    // behind.
    std::remove(log.c_str());
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.err, "");
    // The log file must hold exactly what the console showed.
    EXPECT_EQ(logged, result.out);
    auto uncaptured = run_process({built("admin_cli_hostile"), "--test-threads", "2", "--no-capture"});
    EXPECT_EQ(uncaptured.status, 101);

    struct Raw {
        const char* what;
        std::string bytes;
    };
    // None of these byte sequences may reach either report.
    const std::vector<Raw> raw = {
        {"ESC", "\x1b"},
        {"CR", "\r"},
        {"NUL", std::string(1, '\0')},
        {"DEL", "\x7f"},
        {"BEL", "\x07"},
        {"NEL (C1)", "\xc2\x85"},
        {"CSI (C1)", "\xc2\x9b"},
        {"U+202E", "\xe2\x80\xae"},
        {"a workflow command", "\n::error::"},
    };
    // This keeps the loop below from passing with nothing to check.
    ASSERT_FALSE(raw.empty());
    for (const auto& r : raw) {
        EXPECT_EQ(result.out.find(r.bytes), std::string::npos) << r.what << " in the report\n" << result.out;
        EXPECT_EQ(uncaptured.out.find(r.bytes), std::string::npos) << r.what << " in the uncaptured report";
        EXPECT_EQ(uncaptured.err.find(r.bytes), std::string::npos) << r.what << " in the stop reports\n"
                                                                   << uncaptured.err;
    }
    // These three bytes are U+FFFD in UTF-8.
    const std::string r = "\xef\xbf\xbd";  // U+FFFD
    const std::string name =
        "Imbiss " + r + "[31mRot" + r + "[0m" + r + r + r + r + r + "2J\\u{202e}Kcah" + r + "::error::injected";
    // The address appears quoted, as the left value of the failed comparison.
    const std::string address = "\"Marktplatz 1" + r + "]0;title" + r + r + "::error::address\"";
    for (const std::string& shown :
         {"\nduplicate restaurant name: " + name + "\n", "\n  left: " + address + "\n right: \""}) {
        EXPECT_NE(result.out.find(shown), std::string::npos) << shown << "\n" << result.out;
        EXPECT_NE(uncaptured.err.find(shown), std::string::npos) << shown << "\n" << uncaptured.err;
    }

    auto json = run_process({built("admin_cli_hostile"), "--format", "json", kDuplicate});
    EXPECT_NE(json.out.find(R"("message":"duplicate restaurant name: Imbiss \u001b[31mRot\u001b[0m\r\u0000\u007f)"
                            R"(\u0085\u009b2J\u202eKcah\n::error::injected")"),
              std::string::npos)
        << json.out;
}

}  // namespace
