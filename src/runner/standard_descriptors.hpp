// The standard descriptors 0, 1 and 2 kept taken, so that no file a program opens lands on them.
#pragma once

namespace admin_cli::runner {

// Opens /dev/null onto each of descriptors 0, 1 and 2 that is closed, with the access mode
// opposite to the descriptor's own (0 for writing, 1 and 2 for reading), so that a file the
// program opens later never becomes its standard input, output or error, while a read of a closed
// standard input and a write to a closed standard output or error still fail with EBADF as
// before. Where /dev/null cannot be opened, a descriptor of the root folder opened for its path
// only (O_PATH), which no read or write can use, takes the place. Open descriptors are left as they
// are. Call it first thing in `main`, before any other thread or file exists; async-signal-safe.
void reserve_standard_descriptors() noexcept;

}  // namespace admin_cli::runner
