// registry_tool's subcommands, each run on its command line to its outcome (what it wrote is
// already on standard output; its errors are for main to write), and what two of them share.
#pragma once

#include <optional>
#include <string_view>

#include "document/format.hpp"
#include "document/unified_diff.hpp"
#include "io.hpp"
#include "json/writer.hpp"
#include "models/restaurant.hpp"
#include "options.hpp"

namespace admin_cli::registry_tool {

Outcome decode(const Operands& operands);
Outcome format(const Operands& operands);
Outcome check(const Operands& operands);
Outcome signatures(const Operands& operands);
Outcome diff(const Operands& operands);
Outcome week(const Operands& operands);
Outcome lsp(const Operands& operands);

// What `plan` writes, the text in the document layout, as the line differences take it; `plan` must
// outlive the source.
admin_cli::document::TextSource output_of(const admin_cli::document::FormatPlan& plan);

// `format --check`: judged in `check`'s way, one finding per range of lines not in the layout.
Outcome format_check(const Operands& operands);

}  // namespace admin_cli::registry_tool
