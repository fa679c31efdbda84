// roster_table: the build step that turns a roster file into the constant table kRoster.
//   roster_table ROSTER SHOWN_PATH SHA256 OUTPUT
// reads ROSTER strictly (services/roster.hpp) and writes OUTPUT, a C++ source that defines kRoster
// and roster_sha256() (rewritten only when its content changes, so that an unchanged roster
// rebuilds nothing). A roster that breaks its form stops the build with one compiler-style line,
// `SHOWN_PATH:LINE:COLUMN: message`, on standard error and exit status 1.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "files/text_file.hpp"
#include "services/roster.hpp"

namespace {

namespace roster = admin_cli::services::restaurant;

// `text` as a C++ string literal: printable ASCII as it stands (`"`, `\` escaped), every other
// byte as a three-digit octal escape, which no following character can lengthen.
std::string literal(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u >= 0x20 && u < 0x7F && c != '?') {
            out += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned>(u));
            out += escape;
        }
    }
    out += '"';
    return out;
}

std::string table_source(const std::vector<roster::RosterRow>& rows, std::string_view shown_path,
                         std::string_view sha256) {
    std::string out = "// The phase-1 roster, made from " + std::string(shown_path) +
                      " by roster_table; do not edit.\n"
                      "#include \"services/restaurant.hpp\"\n\n"
                      "namespace admin_cli::services::restaurant::tests {\n\n"
                      "const std::array<Expected, kRosterSize> kRoster = {{\n";
    for (const roster::RosterRow& row : rows) {
        out += "    {" + literal(row.name) + ", " + literal(row.address) + ", " + literal(row.email) + ", " +
               (row.phone ? literal(*row.phone) : std::string("std::nullopt")) + ", " + literal(row.schedule) + "},\n";
    }
    out += "}};\n\nstd::string_view roster_sha256() noexcept { return " + literal(sha256) +
           "; }\n\n}  // namespace admin_cli::services::restaurant::tests\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: roster_table ROSTER SHOWN_PATH SHA256 OUTPUT\n");
        return 2;
    }
    const std::string_view shown_path = argv[2];
    std::string text;
    std::string reason;
    if (!admin_cli::files::read_text_file(argv[1], text, reason)) {
        std::fprintf(stderr, "%s: cannot read the roster: %s\n", shown_path.data(), reason.c_str());
        return 1;
    }
    const auto rows = roster::read_roster(text);
    if (!rows) {
        std::fprintf(stderr, "%s\n", roster::roster_error_line(shown_path, rows.error()).c_str());
        return 1;
    }
    const std::string source = table_source(rows.value(), shown_path, argv[3]);
    std::string old;
    if (admin_cli::files::read_text_file(argv[4], old, reason) && old == source) return 0;
    std::FILE* out = std::fopen(argv[4], "wb");
    if (out == nullptr || std::fwrite(source.data(), 1, source.size(), out) != source.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", shown_path.data(), argv[4]);
        return 1;
    }
    return 0;
}
