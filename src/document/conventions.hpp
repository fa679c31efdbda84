// The layout and content conventions of a registry document: what every supplied document keeps
// beyond being readable (line layout, the two blocks, the roster, alias, address and phone forms,
// tokens, place identifiers and the two day rules), reported with the plausibility warnings
// (plausibility.hpp) as findings (findings.hpp).
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "document/entries.hpp"
#include "document/findings.hpp"
#include "json/span.hpp"
#include "models/restaurant.hpp"
#include "services/restaurant.hpp"

namespace admin_cli::document {

// At most this many findings are reported per rule; the rest of a rule's findings are summed up in
// one further finding of that rule ("`N` more findings of this rule").
inline constexpr std::size_t kFindingsPerRule = 5;

// Holds `text`, a registry document, and `records`, the records that read_restaurants decoded
// from it, against the document conventions (the compact block against `roster`) and the
// plausibility rules. Returns the findings grouped by rule
// in the order of the rule table (findings.hpp), each rule's findings in document order; empty when every convention
// holds. Requires that `records` were read from `text` (the caller judges only readable documents); when the layout
// shows another number of entries than there are records, the rules that need to know an entry's block (roster and the
// compact block's alias tags) are not applied.
std::vector<Finding> convention_findings(std::string_view text,
                                         const std::vector<models::restaurant::JsonRestaurant>& records,
                                         services::restaurant::Roster roster);

// The records that a walk gathers for a ConventionJudge: a record stays where it is while more are
// added, as the record rules, which keep views of the records they have judged, need until the
// judge finishes. They go into `records` (empty) while the room made for it at once lasts, and
// past that into blocks, which finish() moves to the end of `records` (letting each go as it is
// emptied).
class WalkedRecords {
public:
    WalkedRecords(std::vector<models::restaurant::JsonRestaurant>& records, std::size_t room);

    // `record` put after the others; the reference stays valid until finish().
    const models::restaurant::JsonRestaurant& push_back(models::restaurant::JsonRestaurant&& record);
    [[nodiscard]] std::size_t size() const noexcept { return records_.size() + in_blocks_; }
    const models::restaurant::JsonRestaurant& operator[](std::size_t k) const {
        if (k < records_.size()) return records_[k];
        k -= records_.size();
        return blocks_[k / kBlock][k % kBlock];
    }
    void finish() &&;

private:
    // About a megabyte of records a block.
    static constexpr std::size_t kBlock = 4096;

    std::vector<models::restaurant::JsonRestaurant>& records_;
    std::vector<std::vector<models::restaurant::JsonRestaurant>> blocks_;
    std::size_t in_blocks_ = 0;
};

// The same findings, judged in one walk over the entries that also reads the records: given each
// entry in document order, its tree as EntryReader::Read::kDecodedTrees or kRecordsAndTrees gives it
// (byte offsets alone, strings decoded) with the record read from it, then finished with all the
// records. The text must outlive the judge; a tree and record are not kept past the call.
class ConventionJudge {
public:
    ConventionJudge(std::string_view text, services::restaurant::Roster roster);
    ConventionJudge(const ConventionJudge&) = delete;
    ConventionJudge& operator=(const ConventionJudge&) = delete;
    ~ConventionJudge();

    // About the number of entries, from the layout's lines, before the first is given: a hint for
    // the room that the records take.
    [[nodiscard]] std::size_t entries_hint() const noexcept;

    // The next entry's tree and the record it reads as (nullptr: none, when there are fewer
    // records than entries).
    void entry(const Node& tree, const models::restaurant::JsonRestaurant* record);

    // After the last entry (what the walk held is let go): the findings, as convention_findings
    // returns them, with `records` the
    // records of the whole text. With `read_through` false (the text stopped reading as JSON) only
    // the encoding and the layout as far as the text read.
    std::vector<Finding> finish(const std::vector<models::restaurant::JsonRestaurant>& records, bool read_through) &&;
    std::vector<Finding> finish(const WalkedRecords& records, bool read_through) &&;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace admin_cli::document
