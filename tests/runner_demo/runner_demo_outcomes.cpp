// A demonstration suite with one check for each way a check can end, for the runner's tests.
#include <array>
#include <iostream>
#include <stdexcept>

#include "runner/capture.hpp"
#include "runner/runner.hpp"
#include "runner/stop.hpp"

namespace {

using admin_cli::runner::CheckDescriptor;
using admin_cli::runner::CheckKind;
using admin_cli::runner::ExpectedOutcome;
using Result = std::optional<std::string>;

// Returns no failure text, so the runner counts it as passing; the table points several entries at
// it whose flags decide the outcome instead.
Result passes() { return std::nullopt; }

Result comparison_fails() {
    std::cout << "comparing names\n";
    // The two sides have different types and different texts, so this comparison always fails; the
    // quotes inside the left value make the failure text show how quoted characters come through.
    admin_cli::runner::assert_eq(std::string("Pizza \"Roma\""), std::string_view("Pasta"), "Pizza Roma name");
    return std::nullopt;
}

Result condition_fails() {
    // Prints markup characters, quotes and a control byte before the failure, so the captured
    // output carries them too.
    admin_cli::runner::print("markup <b> & \"q\" \x01\n");
    // The message mixes markup characters, both kinds of quote, control bytes, a tab, a carriage
    // return and byte sequences that the text itself calls bad and good UTF-8, and the condition
    // is false, so this message is always the failure text.
    admin_cli::runner::assert_that(false, "odd <text> & \"quotes\" 'apostrophes' \x01\x1b[31m\x7f tab\there\r\n"
                                          "bad utf-8 \xff\xc3 and good \xc3\xb6 end");
    return std::nullopt;
}

// A standard exception, whose what() text "disk on fire" is what the runner can report.
Result throws_standard_exception() { throw std::runtime_error("disk on fire"); }

// Throws an int, which has no message of its own, unlike the standard exception above.
Result throws_other() { throw 42; }

// Returning a text, rather than throwing, is how a check reports a failure on its own.
Result returns_failure_text() { return std::string("the table is empty"); }

// Nothing follows stop, so the check never returns a value of its own; the table uses it both
// where a stop is expected and where the stop's text is compared.
Result stops() { admin_cli::runner::stop("out of tables"); }

constexpr std::string_view kFile = "tests/runner_demo/runner_demo_outcomes.cpp";

// Entries are in name order. has_no_entry has a null entry. ignored_with_message and
// no_run_example point at returns_failure_text, which fails if it runs, so only their flags keep
// it from failing; must_stop_but_returns points at passes, which returns where a stop is required.
// Both must-stop-with-text entries use stops: "of tab" is a substring of "out of tables", while
// "out of chairs" is not, so one matches and the other does not.
const std::array<CheckDescriptor, 14> kChecks{{
    {.name = "services::demo::outcomes::comparison_fails", .source_file = kFile, .start_line = 19,
     .start_column = 8, .end_line = 19, .end_column = 24, .entry = comparison_fails},
    {.name = "services::demo::outcomes::condition_fails", .source_file = kFile, .start_line = 25,
     .start_column = 8, .end_line = 25, .end_column = 23, .entry = condition_fails},
    {.name = "services::demo::outcomes::has_no_entry", .source_file = kFile, .start_line = 1,
     .start_column = 1, .end_line = 1, .end_column = 2, .entry = nullptr},
    {.name = "services::demo::outcomes::ignored_plain", .ignored = true, .source_file = kFile, .start_line = 17,
     .start_column = 8, .end_line = 17, .end_column = 14, .entry = passes},
    {.name = "services::demo::outcomes::ignored_with_message", .ignored = true,
     .ignore_message = "needs the network", .source_file = kFile, .start_line = 17, .start_column = 8,
     .end_line = 17, .end_column = 14, .entry = returns_failure_text},
    {.name = "services::demo::outcomes::must_stop_and_stops", .source_file = kFile, .start_line = 39,
     .start_column = 8, .end_line = 39, .end_column = 13, .expected = ExpectedOutcome::kMustStop, .entry = stops},
    {.name = "services::demo::outcomes::must_stop_but_returns", .source_file = kFile, .start_line = 17,
     .start_column = 8, .end_line = 17, .end_column = 14, .expected = ExpectedOutcome::kMustStop, .entry = passes},
    {.name = "services::demo::outcomes::must_stop_with_text_matching", .source_file = kFile, .start_line = 39,
     .start_column = 8, .end_line = 39, .end_column = 13, .expected = ExpectedOutcome::kMustStopWithText,
     .expected_text = "of tab", .entry = stops},
    {.name = "services::demo::outcomes::must_stop_with_text_mismatch", .source_file = kFile, .start_line = 39,
     .start_column = 8, .end_line = 39, .end_column = 13, .expected = ExpectedOutcome::kMustStopWithText,
     .expected_text = "out of chairs", .entry = stops},
    {.name = "services::demo::outcomes::no_run_example", .source_file = kFile, .start_line = 17,
     .start_column = 8, .end_line = 17, .end_column = 14, .no_run = true, .kind = CheckKind::kDocumentation,
     .entry = returns_failure_text},
    {.name = "services::demo::outcomes::passes", .source_file = kFile, .start_line = 17, .start_column = 8,
     .end_line = 17, .end_column = 14, .entry = passes},
    {.name = "services::demo::outcomes::returns_failure_text", .source_file = kFile, .start_line = 37,
     .start_column = 8, .end_line = 37, .end_column = 28, .entry = returns_failure_text},
    {.name = "services::demo::outcomes::throws_other", .source_file = kFile, .start_line = 35,
     .start_column = 8, .end_line = 35, .end_column = 20, .entry = throws_other},
    {.name = "services::demo::outcomes::throws_standard_exception", .source_file = kFile, .start_line = 33,
     .start_column = 8, .end_line = 33, .end_column = 33, .entry = throws_standard_exception},
}};

}  // namespace

// The runner gets the whole command line with the table, and its return value becomes the exit
// status.
int main(int argc, char** argv) { return admin_cli::runner::run(argc, argv, kChecks); }
