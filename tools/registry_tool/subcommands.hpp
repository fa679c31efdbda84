// registry_tool's subcommands, each run on its arguments (those after its name) to its exit status,
// and what two of them share.
#pragma once

#include <optional>
#include <string_view>

#include "document/format.hpp"
#include "document/unified_diff.hpp"
#include "json/writer.hpp"
#include "models/restaurant.hpp"
#include "options.hpp"

namespace admin_cli::registry_tool {

int decode(Arguments arguments);
int format(Arguments arguments);
int check(Arguments arguments);
int signatures(Arguments arguments);
int diff(Arguments arguments);
int week(Arguments arguments);

// `text` in the document layout as the line differences take it: made afresh on each call.
admin_cli::document::TextSource layout_of(std::string_view text);

// `format --check`: judged in `check`'s way, one finding per range of lines not in the layout.
int format_check(const Operands& operands);

}  // namespace admin_cli::registry_tool
