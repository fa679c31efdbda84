// Reading a whole file into memory through the system's own calls, so that every failure has the
// system's reason: a regular file is mapped, other files are read in blocks.
#include "services/text_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace admin_cli::services {

namespace {

// Appends the rest of `fd` to `text` in blocks within `bounds`; false with the reason on a failed
// read or a text past the bound.
bool read_all(int fd, std::string& text, std::string& reason, const ReadBounds& bounds) {
    // Blocks of 64 KiB; with no `beginning` callback there is nothing to decide, so blocks are
    // only appended.
    char buffer[65536];
    bool decided = bounds.beginning == nullptr;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            const auto size = static_cast<std::size_t>(n);
            // Written as a subtraction so the sum cannot overflow; it holds while `text` is not
            // already past the bound. With a limit of 100, 90 bytes held and a block of 20, 20 >
            // 10 stops the read.
            if (size > bounds.max_bytes - text.size()) {
                reason = too_large_reason(bounds.max_bytes);
                return false;
            }
            text.append(buffer, size);
            if (!decided) {
                // The callback sees only this block, not the text gathered so far, and is asked
                // again on each block until it answers kPossible.
                const Beginning beginning = bounds.beginning(std::string_view(buffer, size));
                // Ends the read early with success, keeping the bytes read so far.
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

// Opens `path` for reading (`-`: standard input, not to be closed).
int open_for_reading(std::string_view path) {
    // Callers close only descriptors other than STDIN_FILENO.
    return path == "-" ? STDIN_FILENO : ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace

std::string too_large_reason(std::size_t max_bytes) {
    return "larger than the limit of `" + std::to_string(max_bytes) + "` bytes";
}

bool read_text_file(std::string_view path, std::string& text, std::string& reason, const ReadBounds& bounds) {
    const int fd = open_for_reading(path);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const bool ok = read_text_descriptor(fd, text, reason, bounds);
    if (fd != STDIN_FILENO) ::close(fd);
    return ok;
}

bool read_text_descriptor(int fd, std::string& text, std::string& reason, const ReadBounds& bounds) {
    struct stat status {};
    // The size a regular file reports lets an oversized file fail before any byte is read;
    // read_all still enforces the bound if the file grows, and other descriptors or a failed fstat
    // go straight to it.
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
    // A moved string may keep short text inside its own object, so a view into a buffer is rebuilt
    // on this buffer_, while a mapping's view stays where it is.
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
    // Swapping with an empty string frees the capacity, which clear() would keep.
    std::string().swap(buffer_);
    view_ = {};
}

bool FileText::read(std::string_view path, std::string& reason, const ReadBounds& bounds) {
    // Released first, so a failed read leaves the object empty rather than holding the old text.
    release();
    const int fd = open_for_reading(path);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat status {};
    bool ok = true;
    // Only a regular file with bytes is mapped, since mmap rejects a zero length; an empty file is
    // read in blocks instead.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        const auto size = static_cast<std::size_t>(status.st_size);
        // An oversized file skips mmap and takes the path of a failed mapping, where
        // read_text_descriptor reports it as too large.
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
        ok = read_all(fd, buffer_, reason, bounds);
        view_ = buffer_;
    }
    // A mapping stays valid after its descriptor is closed.
    if (fd != STDIN_FILENO) ::close(fd);
    return ok;
}

}  // namespace admin_cli::services
