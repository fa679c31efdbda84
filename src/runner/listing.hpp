// The listing of `--list`: the selected checks without running them, as the report formats give it.
#pragma once

#include <cstddef>
#include <vector>

#include "runner/check.hpp"
#include "runner/options.hpp"
#include "runner/report.hpp"

namespace admin_cli::runner {

// Writes to `console` the checks of `table` at the positions `selected`, in that order: under
// `json` one object per check with its descriptor's fields, then a summary object; otherwise a
// line `<name>: test` per check, then (not under `terse`) an empty line and `N tests, 0 benchmarks`.
void write_listing(Console& console, CheckTable table, const std::vector<std::size_t>& selected, Format format);

}  // namespace admin_cli::runner
