// The safe rewrite of a file: the target found once through its links, the new text beside it in
// a temporary file with its owner, group and mode, and a rename only while the target is still
// the file that was read. The temporary file is known to the signal handlers through one slot of
// fixed size, so that they can remove it with async-signal-safe calls alone.
#include "services/in_place.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "json/error.hpp"

namespace admin_cli::services {

namespace {

constexpr std::array kSignals{SIGINT, SIGTERM, SIGHUP};

// The temporary file of the one InPlaceFile that writes, while `armed` is set.
char temporary_slot[PATH_MAX + 1];
volatile std::sig_atomic_t armed = 0;
struct sigaction previous_actions[kSignals.size()];
std::terminate_handler previous_terminate = nullptr;

extern "C" void remove_temporary_and_raise(int signal) {
    if (armed != 0) ::unlink(temporary_slot);
    armed = 0;
    // The default action, taken once this handler returns and the signal is unblocked, ends the
    // process with the signal's own status.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

extern "C" void remove_temporary_at_exit() {
    if (armed != 0) ::unlink(temporary_slot);
    armed = 0;
}

[[noreturn]] void remove_temporary_and_terminate() {
    remove_temporary_at_exit();
    if (previous_terminate != nullptr) previous_terminate();
    std::abort();
}

// Holds SIGINT, SIGTERM and SIGHUP back while it lives, so that the slot and the handlers change
// together.
class HeldSignals {
public:
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kSignals) sigaddset(&held, signal);
        ::sigprocmask(SIG_BLOCK, &held, &saved_);
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

private:
    sigset_t saved_{};
};

// Puts `path` into the slot and the handlers in place (a signal that was ignored stays ignored).
// Called with the signals held.
void arm(const std::string& path) {
    static const bool once = [] {
        std::atexit(remove_temporary_at_exit);
        previous_terminate = std::set_terminate(remove_temporary_and_terminate);
        return true;
    }();
    (void)once;
    std::memcpy(temporary_slot, path.c_str(), path.size() + 1);
    armed = 1;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], nullptr, &previous_actions[i]);
        if (previous_actions[i].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = remove_temporary_and_raise;
        sigemptyset(&action.sa_mask);
        for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
        ::sigaction(kSignals[i], &action, nullptr);
    }
}

// Empties the slot and gives the signals their actions back. Called with the signals held.
void disarm() {
    armed = 0;
    for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &previous_actions[i], nullptr);
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

InPlaceFile::~InPlaceFile() {
    discard();
    if (fd_ >= 0) ::close(fd_);
}

bool InPlaceFile::open(std::string_view path, std::string& error, const ReadBounds& bounds) {
    shown_ = json::displayable(path);
    const auto cannot_read = [&] {
        error = "cannot read " + shown_ + ": " + std::strerror(errno);
        return false;
    };
    char resolved[PATH_MAX];
    if (::realpath(std::string(path).c_str(), resolved) == nullptr) return cannot_read();
    target_ = resolved;
    struct stat named {};
    if (::lstat(resolved, &named) != 0) return cannot_read();
    if (!S_ISREG(named.st_mode)) {
        error = shown_ + " is not a regular file";
        return false;
    }
    // Not blocking and not following a link, in case the name changed since it was looked at.
    fd_ = ::open(resolved, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) return cannot_read();
    struct stat status {};
    if (::fstat(fd_, &status) != 0) return cannot_read();
    if (!S_ISREG(status.st_mode)) {
        error = shown_ + " is not a regular file";
        return false;
    }
    if (status.st_nlink > 1) {
        error = shown_ + " has `" + std::to_string(status.st_nlink) +
                "` hard links: it is rewritten only with one, so that no other name keeps the old text";
        return false;
    }
    device_ = status.st_dev;
    inode_ = status.st_ino;
    size_ = status.st_size;
    modified_ = status.st_mtim;
    changed_ = status.st_ctim;
    owner_ = status.st_uid;
    group_ = status.st_gid;
    mode_ = status.st_mode & 07777;
    std::string reason;
    if (!read_text_descriptor(fd_, text_, reason, bounds)) {
        error = "cannot read " + shown_ + ": " + reason;
        return false;
    }
    return true;
}

std::string InPlaceFile::cannot_write(std::string_view reason) const {
    return "cannot write " + shown_ + ": " + std::string(reason);
}

bool InPlaceFile::create(std::string& error) {
    std::string temporary = target_.substr(0, target_.rfind('/') + 1) + ".in_place.XXXXXX";
    if (temporary.size() >= sizeof temporary_slot) {
        error = cannot_write(std::strerror(ENAMETOOLONG));
        return false;
    }
    {
        HeldSignals held;
        temporary_fd_ = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (temporary_fd_ < 0) {
            error = cannot_write(std::strerror(errno));
            return false;
        }
        temporary_ = temporary;
        arm(temporary_);
    }
    // The owner first: a change of owner clears the set-user-ID and set-group-ID bits.
    struct stat made {};
    if (::fstat(temporary_fd_, &made) != 0 ||
        ((made.st_uid != owner_ || made.st_gid != group_) && ::fchown(temporary_fd_, owner_, group_) != 0)) {
        error = "cannot keep the owner and group of " + shown_ + " (`" + std::to_string(owner_) + ":" +
                std::to_string(group_) + "`): " + std::strerror(errno);
        discard();
        return false;
    }
    if (::fchmod(temporary_fd_, mode_) != 0) {
        error = "cannot keep the mode of " + shown_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    return true;
}

bool InPlaceFile::write(std::string_view piece, std::string& error) {
    if (temporary_fd_ < 0 && !create(error)) return false;
    for (std::size_t written = 0; written < piece.size();) {
        const ssize_t n = ::write(temporary_fd_, piece.data() + written, piece.size() - written);
        if (n >= 0) {
            written += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            error = cannot_write(std::strerror(errno));
            discard();
            return false;
        }
    }
    return true;
}

bool InPlaceFile::unchanged(std::string& error) const {
    struct stat named {};
    struct stat status {};
    if (::lstat(target_.c_str(), &named) == 0 && named.st_dev == device_ && named.st_ino == inode_ &&
        ::fstat(fd_, &status) == 0 && status.st_size == size_ && same_time(status.st_mtim, modified_) &&
        same_time(status.st_ctim, changed_) && same_bytes()) {
        return true;
    }
    error = shown_ + " changed while it was formatted; nothing was written";
    return false;
}

bool InPlaceFile::same_bytes() const {
    char block[65536];
    for (std::size_t at = 0;;) {
        const ssize_t n = ::pread(fd_, block, sizeof block, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0 && at == text_.size();
        const auto size = static_cast<std::size_t>(n);
        if (size > text_.size() - at || std::string_view(text_).substr(at, size) != std::string_view(block, size))
            return false;
        at += size;
    }
}

bool InPlaceFile::commit(std::string& error) {
    if (temporary_fd_ < 0 && !create(error)) return false;
    const auto fail = [&](std::string message) {
        error = std::move(message);
        discard();
        return false;
    };
    if (::fsync(temporary_fd_) != 0) return fail(cannot_write(std::strerror(errno)));
    const int closed = ::close(std::exchange(temporary_fd_, -1));
    if (closed != 0) return fail(cannot_write(std::strerror(errno)));
    std::string changed;
    if (!unchanged(changed)) return fail(changed);
    {
        HeldSignals held;
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(cannot_write(std::strerror(errno)));
        disarm();
        temporary_.clear();
    }
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(target_.substr(0, target_.rfind('/') + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void InPlaceFile::discard() noexcept {
    if (temporary_fd_ >= 0) ::close(std::exchange(temporary_fd_, -1));
    if (temporary_.empty()) return;
    HeldSignals held;
    ::unlink(temporary_.c_str());
    disarm();
    temporary_.clear();
}

}  // namespace admin_cli::services
