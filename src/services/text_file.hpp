// Reading a whole file, or standard input, into memory: the documents and rosters that operators
// hand to the programs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace admin_cli::services {

// Reads the whole of `path` (`-`: standard input) into `text`. On failure returns false with the
// system's reason in `reason` (strerror's text).
[[nodiscard]] bool read_text_file(std::string_view path, std::string& text, std::string& reason);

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
    // false with the system's reason in `reason`.
    [[nodiscard]] bool read(std::string_view path, std::string& reason);

private:
    void* map_ = nullptr;
    std::size_t map_size_ = 0;
    std::string buffer_;
    std::string_view view_;
};

}  // namespace admin_cli::services
