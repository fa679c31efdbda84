// The JSON Schema of the registry document (share/admin_cli/registry.schema.json) as ajv-cli with
// ajv-formats (npm; .ci/run installs them under build/node) judges it: it accepts the committed
// document and every fixture that the record readers read, and rejects every fixture that is JSON
// but fails in the record readers, but for the rules that a schema cannot state.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "models/restaurant.hpp"
#include "support.hpp"

namespace admin_cli::testing {
namespace {

// Fixtures that the record readers refuse for what a schema cannot state, so that the schema
// accepts them (its description names them): a key given twice (a JSON object's members are a
// map to a schema), a whole number written with a fraction, and minus zero (both are integers
// to a schema, floating point to the readers).
const std::vector<std::string> kBeyondTheSchema = {
    "tests/fixtures/schema/duplicate_field.json",
    "tests/fixtures/schema/whole_float.json",
    "tests/fixtures/schema/minus_zero.json",
};

TEST(RegistrySchemaRun, AcceptsWhatTheReadersReadAndRejectsWhatTheyRefuse) {
    const std::string ajv = kBinaryDir + "/node/node_modules/.bin/ajv";
    if (::access(ajv.c_str(), X_OK) != 0 || ::access("/usr/bin/node", X_OK) != 0)
        GTEST_SKIP() << "ajv-cli is not installed (npm install --prefix build/node ajv-cli@5 ajv-formats@2)";

    // Every document, relative to the project root, with whether the schema must accept it.
    std::vector<std::string> documents = {"src/services/restaurant/phase_1_registry.json"};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSourceDir + "/tests/fixtures")) {
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            documents.push_back(std::filesystem::relative(entry.path(), kSourceDir).string());
    }
    std::sort(documents.begin() + 1, documents.end());
    std::map<std::string, bool> expected;  // document -> accepted
    std::size_t refused = 0;
    for (const std::string& document : documents) {
        const std::string text = read_file(kSourceDir + "/" + document);
        json::Reader syntax(text);
        if (!(syntax.skip_value() && syntax.finish())) continue;  // no JSON: no matter for a schema
        const bool read = models::restaurant::read_restaurants(text).ok();
        const bool beyond =
            std::find(kBeyondTheSchema.begin(), kBeyondTheSchema.end(), document) != kBeyondTheSchema.end();
        EXPECT_FALSE(read && beyond) << document << " is listed as refused by the readers, but they read it";
        expected[document] = read || beyond;
        if (!read && !beyond) ++refused;
    }
    ASSERT_GT(refused, 0u) << "no fixture that the readers refuse";
    ASSERT_TRUE(expected.count(documents[0]) == 1 && expected[documents[0]]) << "the committed document does not read";

    std::vector<std::string> argv = {"/usr/bin/node", ajv, "validate", "--spec=draft2020",
                                     // Two of ajv's own strict rules, beyond the standard: type
                                     // lists (["string", "null"]) and tuples that may be short.
                                     "--allow-union-types", "--strict-tuples=false", "-c", "ajv-formats", "-s",
                                     "share/admin_cli/registry.schema.json"};
    for (const auto& [document, accepted] : expected) {
        argv.push_back("-d");
        argv.push_back(document);
    }
    ProcessOptions options;
    options.working_directory = kSourceDir;
    options.env["NODE_PATH"] = kBinaryDir + "/node/node_modules";
    const ProcessResult result = run_process(argv, options);
    const std::string output = result.out + result.err;
    ASSERT_EQ(output.find("schema is invalid"), std::string::npos) << output;

    std::map<std::string, bool> judged;
    const std::regex verdict(R"(^(\S+) (valid|invalid)$)");
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, verdict)) judged[match[1]] = match[2] == "valid";
    }
    for (const auto& [document, accepted] : expected) {
        const auto found = judged.find(document);
        ASSERT_NE(found, judged.end()) << document << " has no verdict:\n" << output;
        EXPECT_EQ(found->second, accepted)
            << document << (accepted ? " is refused by" : " is accepted by") << " the schema, against the readers";
    }
}

}  // namespace
}  // namespace admin_cli::testing
