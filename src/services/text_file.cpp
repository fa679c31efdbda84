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

// Appends the rest of `fd` to `text` in blocks; false with the reason on a failed read.
bool read_all(int fd, std::string& text, std::string& reason) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR) {
            reason = std::strerror(errno);
            return false;
        }
    }
}

}  // namespace

bool read_text_file(std::string_view path, std::string& text, std::string& reason) {
    const bool standard_input = path == "-";
    const int fd = standard_input ? STDIN_FILENO : ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const bool ok = read_all(fd, text, reason);
    if (!standard_input) ::close(fd);
    return ok;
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

bool FileText::read(std::string_view path, std::string& reason) {
    release();
    const bool standard_input = path == "-";
    const int fd = standard_input ? STDIN_FILENO : ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat status {};
    bool ok = true;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        const auto size = static_cast<std::size_t>(status.st_size);
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            ::madvise(map, size, MADV_SEQUENTIAL);
            map_ = map;
            map_size_ = size;
            view_ = std::string_view(static_cast<const char*>(map), size);
        } else {
            buffer_.reserve(size);
            ok = read_all(fd, buffer_, reason);
            view_ = buffer_;
        }
    } else {
        ok = read_all(fd, buffer_, reason);
        view_ = buffer_;
    }
    if (!standard_input) ::close(fd);
    return ok;
}

}  // namespace admin_cli::services
