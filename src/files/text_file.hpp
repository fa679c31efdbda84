// Reading a whole file, or standard input, into memory: the documents and rosters that operators
// hand to the programs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace admin_cli::files {

// What the first bytes of a text tell of it: nothing yet, that it may be what the caller reads,
// or that it cannot be (so reading may stop there).
enum class Beginning { kUndecided, kPossible, kImpossible };

// The bounds of one read: at most `max_bytes` bytes (a larger file is refused before it is read,
// a longer stream once it passes the bound), and, for text read in blocks, `beginning` told each
// block in turn while it answers kUndecided; at kImpossible the read ends early with what it has.
struct ReadBounds {
    static constexpr std::size_t kDefaultMaxBytes = std::size_t{1} << 30;
    std::size_t max_bytes = kDefaultMaxBytes;
    Beginning (*beginning)(std::string_view block) = nullptr;
};

// The reason of a read refused by its bound of `max_bytes`.
[[nodiscard]] std::string too_large_reason(std::size_t max_bytes);

// Reads the whole of `path` (`-`: standard input) into `text`. On failure returns false with the
// system's reason in `reason` (strerror's text), or too_large_reason's. A FIFO is opened without
// waiting for a writer: one that no process writes to is refused at once, with the reason `no
// process wrote to the FIFO` (so is one whose writer wrote nothing).
[[nodiscard]] bool read_text_file(std::string_view path, std::string& text, std::string& reason,
                                  const ReadBounds& bounds = {});
// The same for a descriptor open for reading, from its current offset; `fd` stays open.
[[nodiscard]] bool read_text_descriptor(int fd, std::string& text, std::string& reason, const ReadBounds& bounds = {});

// The text of a file held once in memory: a regular file mapped read-only, anything else
// (standard input, a pipe) read in blocks into one buffer. Move-only; the view stays valid while
// the object lives and holds the text.
class FileText {
public:
    FileText() = default;
    FileText(FileText&& other) noexcept;
    FileText& operator=(FileText&& other) noexcept;
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;
    ~FileText();

    [[nodiscard]] std::string_view view() const noexcept { return view_; }
    // Gives the text back to the system; view() is empty afterwards.
    void release() noexcept;

    // Reads `path` (`-`: standard input), replacing what the object held. On failure returns
    // false with the system's reason in `reason`, or too_large_reason's; a FIFO as read_text_file
    // takes it.
    [[nodiscard]] bool read(std::string_view path, std::string& reason, const ReadBounds& bounds = {});

private:
    void* map_ = nullptr;
    std::size_t map_size_ = 0;
    std::string buffer_;
    std::string_view view_;
};

}  // namespace admin_cli::files
