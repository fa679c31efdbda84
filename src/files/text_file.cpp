// Reading a whole file into memory through the system's own calls, so that every failure has the
// system's reason: a regular file is mapped, other files are read in blocks.
#include "files/text_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace admin_cli::files {

namespace {

// Appends the rest of `fd` to `text` in blocks within `bounds`; false with the reason on a failed
// read or a text past the bound.
bool read_all(int fd, std::string& text, std::string& reason, const ReadBounds& bounds) {
    char buffer[65536];
    bool decided = bounds.beginning == nullptr;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            const auto size = static_cast<std::size_t>(n);
            if (size > bounds.max_bytes - text.size()) {
                reason = too_large_reason(bounds.max_bytes);
                return false;
            }
            text.append(buffer, size);
            if (!decided) {
                const Beginning beginning = bounds.beginning(std::string_view(buffer, size));
                if (beginning == Beginning::kImpossible) return true;
                decided = beginning == Beginning::kPossible;
            }
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR) {
            reason = std::strerror(errno);
            return false;
        }
    }
}

// Opens `path` for reading (`-`: standard input, not to be closed); -1 with errno on failure. A
// FIFO is opened without waiting for a writer, as none may ever come, and read as usual from then
// on: with no writer its first read ends at once. `fifo` tells whether it is a FIFO opened here.
int open_for_reading(std::string_view path, bool& fifo) {
    fifo = false;
    if (path == "-") return STDIN_FILENO;
    const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    struct stat status {};
    fifo = ::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
    return fd;
}

// A FIFO opened by its name that gave no byte: no process wrote to it (or one came and wrote
// nothing), which is an error of its own rather than an empty text.
bool nothing_written(bool fifo, std::size_t bytes, std::string& reason) {
    if (!fifo || bytes != 0) return false;
    reason = "no process wrote to the FIFO";
    return true;
}

}  // namespace

std::string too_large_reason(std::size_t max_bytes) {
    return "larger than the limit of `" + std::to_string(max_bytes) + "` bytes";
}

bool read_text_file(std::string_view path, std::string& text, std::string& reason, const ReadBounds& bounds) {
    bool fifo = false;
    const int fd = open_for_reading(path, fifo);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const std::size_t before = text.size();
    const bool ok =
        read_text_descriptor(fd, text, reason, bounds) && !nothing_written(fifo, text.size() - before, reason);
    if (fd != STDIN_FILENO) ::close(fd);
    return ok;
}

bool read_text_descriptor(int fd, std::string& text, std::string& reason, const ReadBounds& bounds) {
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        const auto size = static_cast<std::size_t>(status.st_size);
        if (size > bounds.max_bytes) {
            reason = too_large_reason(bounds.max_bytes);
            return false;
        }
        text.reserve(text.size() + size);
    }
    return read_all(fd, text, reason, bounds);
}

FileText::FileText(FileText&& other) noexcept { *this = std::move(other); }

FileText& FileText::operator=(FileText&& other) noexcept {
    if (this == &other) return *this;
    release();
    map_ = std::exchange(other.map_, nullptr);
    map_size_ = std::exchange(other.map_size_, 0);
    const bool mapped = map_ != nullptr;
    buffer_ = std::move(other.buffer_);
    view_ = mapped ? std::exchange(other.view_, {}) : std::string_view(buffer_);
    other.buffer_.clear();
    other.view_ = {};
    return *this;
}

FileText::~FileText() { release(); }

void FileText::release() noexcept {
    if (map_ != nullptr) ::munmap(map_, map_size_);
    map_ = nullptr;
    map_size_ = 0;
    std::string().swap(buffer_);
    view_ = {};
}

bool FileText::read(std::string_view path, std::string& reason, const ReadBounds& bounds) {
    release();
    bool fifo = false;
    const int fd = open_for_reading(path, fifo);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat status {};
    bool ok = true;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        const auto size = static_cast<std::size_t>(status.st_size);
        void* map = size > bounds.max_bytes ? MAP_FAILED : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            ::madvise(map, size, MADV_SEQUENTIAL);
            map_ = map;
            map_size_ = size;
            view_ = std::string_view(static_cast<const char*>(map), size);
        } else {
            ok = read_text_descriptor(fd, buffer_, reason, bounds);
            view_ = buffer_;
        }
    } else {
        ok = read_all(fd, buffer_, reason, bounds) && !nothing_written(fifo, buffer_.size(), reason);
        view_ = buffer_;
    }
    if (fd != STDIN_FILENO) ::close(fd);
    return ok;
}

}  // namespace admin_cli::files
