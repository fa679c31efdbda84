// The one judge of a registry document's text, as `check` judges each FILE: the text decoded, the
// suite's checks run on its records (each failed one where it stands), then the conventions and
// warnings; a text that does not read has its read error as its one finding.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "document/findings.hpp"
#include "models/restaurant.hpp"
#include "services/restaurant.hpp"

namespace admin_cli::document {

// The records that a text decodes to, or, when it does not read, its read error (and no records).
struct DecodedText {
    std::vector<models::restaurant::JsonRestaurant> records;
    std::optional<models::restaurant::ReadError> error;
};

// `text` decoded entry by entry.
DecodedText decode_text(std::string_view text);

// A judged text: what it decoded to, and its findings (which view the path and text judged: they
// must outlive the value).
struct JudgedText {
    DecodedText decoded;
    FileFindings findings;
};

// The findings on `text`, the text of FILE `path`, held against `roster`: for a text that reads,
// every check of the suite (the failed ones as findings at their spans), then the conventions and
// warnings, each with its fix when it has one (fixes.hpp); for one that does not, its read error.
// The findings that the layout mends get their fix, format's result, only with `layout_fixes`: it
// formats the text, which a caller that shows no fix need not pay for.
JudgedText judge_document(std::string_view path, std::string_view text, services::restaurant::Roster roster,
                          bool layout_fixes = true);

}  // namespace admin_cli::document
