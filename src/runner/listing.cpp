// The listing of the selected checks, in the text and JSON forms.
#include "runner/listing.hpp"

#include <optional>
#include <string>

#include "json/error.hpp"
#include "json/writer.hpp"

namespace admin_cli::runner {
namespace {

// Writes one JSON line for a single check. It always carries `"type": "test"` and `"event":
// "discovered"`, followed by the descriptor's fields in a fixed order, with the enums given by
// their `name_of` words.
void append_listing_json(std::string& out, const CheckDescriptor& check) {
    // The expected text is passed on only for `kMustStopWithText`. For the other outcomes the
    // member gets an empty optional, so any text left in the descriptor does not appear in the
    // listing.
    const std::optional<std::string_view> expected_text =
        check.expected == ExpectedOutcome::kMustStopWithText ? std::optional(check.expected_text) : std::nullopt;
    json::append_object_line(out, [&](json::ObjectWriter& line) {
        line.member("type", "test")
            .member("event", "discovered")
            .member("name", check.name)
            .member("kind", name_of(check.kind))
            .member("ignored", check.ignored)
            .member("ignore_message", check.ignore_message)
            .member("source_path", check.source_file)
            .member("start_line", check.start_line)
            .member("start_col", check.start_column)
            .member("end_line", check.end_line)
            .member("end_col", check.end_column)
            .member("expected", name_of(check.expected))
            .member("expected_text", expected_text)
            .member("compile_fail", check.compile_fail)
            .member("no_run", check.no_run);
    });
}

}  // namespace

// Each index in `selected` must be below `table.size()`, because `table[index]` is not checked.
// The whole listing is built in one string and handed to the console in a single write.
void write_listing(Console& console, CheckTable table, const std::vector<std::size_t>& selected, Format format) {
    std::string text;
    for (std::size_t index : selected) {
        // Only JSON gets per-check objects. `pretty`, `terse` and `junit` all use the plain
        // `<name>: test` line.
        if (format == Format::kJson) {
            append_listing_json(text, table[index]);
        } else {
            text += json::displayable(table[index].name) + ": test\n";
        }
    }
    // The summary depends on the format. JSON ends with a suite object that counts the checks and
    // reports 0 benchmarks. `terse` adds nothing after the lines. `pretty` and `junit` add an
    // empty line and a count.
    if (format == Format::kJson) {
        json::append_object_line(text, [&](json::ObjectWriter& line) {
            line.member("type", "suite")
                .member("event", "discovered")
                .member("tests", selected.size())
                .member("benchmarks", 0);
        });
    } else if (format != Format::kTerse) {
        // The noun follows the count: 1 selected gives "1 test, 0 benchmarks", and 0 or 3 give "0
        // tests" or "3 tests".
        text +=
            "\n" + std::to_string(selected.size()) + (selected.size() == 1 ? " test" : " tests") + ", 0 benchmarks\n";
    }
    console.write(text);
}

}  // namespace admin_cli::runner
