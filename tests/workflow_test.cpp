// The operators' workflow end to end, on copies of the fixtures' document and roster in a build of
// their own, configured as the README says (-DADMIN_CLI_REGISTRY_DOCUMENT, -DADMIN_CLI_ROSTER): an
// edit of the document alone that keeps the roster's data passes; a roster restaurant's phone
// changed in the document alone fails the suite and `registry_tool check`; the same change in the
// roster as well passes again; and a roster that breaks its form stops the build in one line.
// The edits are made from the data: a roster row and a place identifier of the document are found,
// not named.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "json/writer.hpp"
#include "services/roster.hpp"
#include "support.hpp"

namespace {

namespace roster = admin_cli::services::restaurant;
using admin_cli::testing::kBinaryDir;
using admin_cli::testing::kSourceDir;
using admin_cli::testing::ProcessResult;
using admin_cli::testing::read_file;
using admin_cli::testing::run_process;

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// `rows` written as a roster file, one key a line.
std::string roster_text(const std::vector<roster::RosterRow>& rows) {
    std::string out = "[\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        using admin_cli::json::quote;
        out += "\t{\n\t\t\"name\": " + quote(row.name) + ",\n\t\t\"address\": " + quote(row.address) +
               ",\n\t\t\"email\": " + quote(row.email) + ",\n";
        if (row.phone) out += "\t\t\"phone\": " + quote(*row.phone) + ",\n";
        out += "\t\t\"schedule\": " + quote(row.schedule) + "\n\t}" + (i + 1 < rows.size() ? ",\n" : "\n");
    }
    return out + "]\n";
}

// A phone of the phone form that differs from `phone` (or any, for none).
std::string other_phone(const std::optional<std::string>& phone) {
    if (!phone || phone->empty()) return "+49 151 2345678";
    std::string changed = *phone;
    changed.back() = changed.back() == '7' ? '3' : '7';
    return changed;
}

class WorkflowRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kBinaryDir + "/" + admin_cli::testing::current_test_name();  // its build kept for the next run
        std::filesystem::remove_all(dir_ + "/data");
        std::filesystem::create_directories(dir_ + "/data");
        document_ = dir_ + "/data/registry.json";
        roster_ = dir_ + "/data/roster.json";
        write_file(document_, read_file(kSourceDir + "/tests/fixtures/registry/registry.json"));
        write_file(roster_, read_file(kSourceDir + "/tests/fixtures/registry/roster.json"));
    }

    // Configures (the first time) and builds the two shipped executables on the copies.
    ProcessResult build() {
        const std::string build_dir = dir_ + "/build";
        if (!std::filesystem::exists(build_dir + "/CMakeCache.txt")) {
            ProcessResult configured =
                run_process({"/usr/bin/env", "cmake", "-S", kSourceDir, "-B", build_dir, "-G", "Ninja",
                             "-DCMAKE_BUILD_TYPE=Debug", "-DADMIN_CLI_TESTS=OFF",
                             "-DADMIN_CLI_REGISTRY_DOCUMENT=" + document_, "-DADMIN_CLI_ROSTER=" + roster_});
            if (configured.status != 0) return configured;
        }
        return run_process({"/usr/bin/env", "cmake", "--build", build_dir, "--target", "admin_cli", "registry_tool"});
    }

    ProcessResult suite() { return run_process({dir_ + "/build/admin_cli", "--test-threads", "1"}); }
    ProcessResult tool_check() { return run_process({dir_ + "/build/registry_tool", "check", document_}); }

    std::string dir_, document_, roster_;
};

TEST_F(WorkflowRun, AnOperatorsEditsRebuildTheSuite) {
    std::string document = read_file(document_);
    auto rows = roster::read_roster(read_file(roster_));
    ASSERT_TRUE(rows.ok()) << rows.error().message;

    // 1. The document alone, off the roster's data: one place identifier changes a character.
    const std::string place_key = "\"googlePlaceId\": \"";
    const auto place = document.find(place_key);
    ASSERT_NE(place, std::string::npos) << "no place identifier to edit";
    const auto place_end = document.find('"', place + place_key.size());
    char& last = document[place_end - 1];
    last = last == 'A' ? 'B' : 'A';
    write_file(document_, document);
    ProcessResult built = build();
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    ProcessResult run = suite();
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(tool_check().status, 0) << tool_check().out;

    // 2. A roster restaurant's phone in the document alone.
    roster::RosterRow& row = rows.value().front();
    const std::string entry_start = "{\"name\":" + admin_cli::json::quote(row.name) + ",";
    const auto entry = document.find(entry_start);
    ASSERT_NE(entry, std::string::npos) << "no compact entry for " << row.name;
    const std::string phone = other_phone(row.phone);
    const std::string schedule_key = ",\"schedule\":";
    const auto phone_at = row.phone ? document.find(",\"phone\":", entry) : std::string::npos;
    if (phone_at != std::string::npos) {
        const auto phone_end = document.find(schedule_key, phone_at);
        document.replace(phone_at, phone_end - phone_at, ",\"phone\":" + admin_cli::json::quote(phone));
    } else {
        document.insert(document.find(schedule_key, entry), ",\"phone\":" + admin_cli::json::quote(phone));
    }
    write_file(document_, document);
    built = build();
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    run = suite();
    EXPECT_EQ(run.status, 101) << run.out;
    EXPECT_NE(run.out.find("\n" + row.name + " phone\n"), std::string::npos) << run.out;
    EXPECT_EQ(tool_check().status, 1);

    // 3. The same phone in the roster as well.
    row.phone = phone;
    write_file(roster_, roster_text(rows.value()));
    built = build();
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    run = suite();
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run_process({dir_ + "/build/registry_tool", "check", "--roster", roster_, document_}).status, 0);

    // 4. A roster that breaks its form stops the build with one line naming where.
    rows.value()[1].name = rows.value()[0].name;
    write_file(roster_, roster_text(rows.value()));
    built = build();
    EXPECT_NE(built.status, 0);
    const std::string text = read_file(roster_);
    const auto second_name = text.find("\"name\"", text.find("\"name\"") + 1);
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(second_name), '\n');
    // The path as the build shows it: relative to the project root when it lies below it (a build
    // folder inside the source tree), else absolute.
    std::string shown = std::filesystem::relative(roster_, kSourceDir).string();
    if (shown.starts_with("../")) shown = roster_;
    const std::string combined = built.out + built.err;
    EXPECT_NE(combined.find("\n" + shown + ":" + std::to_string(line) + ":11: repeated name " +
                            admin_cli::json::quote(row.name) + ", first in row `1`\n"),
              std::string::npos)
        << combined;
}

}  // namespace
