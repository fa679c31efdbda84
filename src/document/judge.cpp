// The one judge of a registry document's text.
#include "document/judge.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "document/conventions.hpp"
#include "document/entries.hpp"
#include "document/failed_checks.hpp"
#include "document/fixes.hpp"
#include "runner/stop.hpp"

namespace admin_cli::document {

namespace checks = services::restaurant::tests;

DecodedText decode_text(std::string_view text) {
    DecodedText decoded;
    EntryReader reader(text, EntryReader::Read::kRecords);
    DocumentEntry entry;
    while (reader.next(entry)) decoded.records.push_back(std::move(entry.record));
    if (reader.failed()) {
        decoded.error = reader.error();
        decoded.records.clear();
    }
    return decoded;
}

namespace {

// The suite's checks on `records`, each failed one where it stands: its body is run again on parts
// of the records, lent.
void judge_checks(FileFindings& file, std::vector<models::restaurant::JsonRestaurant>& records,
                  services::restaurant::Roster roster) {
    std::vector<std::optional<runner::Failure>> failures;
    for (const checks::Check& record_check : checks::kChecks)
        failures.push_back(runner::failure_of([&] { record_check.body(records, roster); }));
    for (std::size_t k = 0; k < checks::kChecks.size(); ++k) {
        const Span span = failures[k]
                              ? failed_check_span(file.text, records, roster, checks::kChecks[k].body, *failures[k])
                              : kStartOfText;
        add_check(file, checks::kChecks[k].site.name, std::move(failures[k]), span);
    }
}

}  // namespace

JudgedText judge_document(std::string_view path, std::string_view text, services::restaurant::Roster roster,
                          bool layout_fixes) {
    JudgedText judged{{}, FileFindings{path, text, {}}};
    DecodedText& decoded = judged.decoded;
    std::vector<Finding>& findings = judged.findings.findings;
    // One walk: each entry read as its record and its tree, the conventions judging the tree as it
    // comes; the suite's checks need every record, and run after it.
    ConventionJudge conventions(text, roster);
    EntryReader reader(text, EntryReader::Read::kRecordsAndTrees);
    // Room for the records at once, as the layout's lines count them; never more room than the text
    // takes itself, whatever lines a text that may not even read holds.
    WalkedRecords walked(decoded.records, std::min(conventions.entries_hint(),
                                                   text.size() / sizeof(models::restaurant::JsonRestaurant)));
    DocumentEntry entry;
    while (reader.next(entry)) conventions.entry(entry.tree, &walked.push_back(std::move(entry.record)));
    if (reader.failed()) {
        decoded.error = reader.error();
        decoded.records.clear();
        findings.push_back(read_error_finding(*decoded.error));
        return judged;
    }
    // The conventions are finished first, which lets go of what their walk held, and reported after
    // the checks, which take the records in one vector.
    std::vector<Finding> convention = std::move(conventions).finish(walked, true);
    std::move(walked).finish();
    judge_checks(judged.findings, decoded.records, roster);
    findings.insert(findings.end(), std::make_move_iterator(convention.begin()),
                    std::make_move_iterator(convention.end()));
    if (layout_fixes) add_layout_fixes(text, findings);
    return judged;
}

}  // namespace admin_cli::document
