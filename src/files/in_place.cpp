// The safe rewrite of a file: the target found once through its links, the new text beside it in
// a temporary file with its owner, group, mode and extended attributes, and a rename only while
// the target is still the file that was read. The temporary file is known to the signal handlers
// through one slot of fixed size, so that they can remove it with async-signal-safe calls alone.
#include "files/in_place.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "json/error.hpp"

namespace admin_cli::files {

namespace {

// The signals whose default action ends the process and that a handler may take, each real-time
// signal aside (SIGRTMIN to SIGRTMAX, known only at run time). SIGKILL cannot be taken, SIGSTOP and
// the other stops do not end the process, and the signals that are ignored by default are left
// alone.
constexpr std::array kEndingSignals{
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Calls `take(signal)` for every signal that the handlers take.
template <class Take>
void for_each_ending_signal(Take take) {
    for (const int signal : kEndingSignals) take(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) take(signal);
}

// The faults that an instruction makes: when the system raises one for the instruction itself, the
// instruction runs again once the handler returns and faults again.
bool is_fault(int signal) { return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE; }

// The temporary file of the one InPlaceFile that writes, while `armed` is set. Its name lies on
// pages of their own that are read-only except while arm() and disarm() write them, so that a stray
// write of a program about to crash cannot turn it into the name of another file for the handler
// to remove (where pages are larger than kSlotAlignment, the slot stays writable).
constexpr std::size_t kSlotAlignment = 4096;
alignas(kSlotAlignment) char temporary_slot[(PATH_MAX + kSlotAlignment) / kSlotAlignment * kSlotAlignment];
static_assert(PATH_MAX + 1 <= sizeof temporary_slot);
volatile std::sig_atomic_t armed = 0;
struct sigaction previous_actions[NSIG];
std::terminate_handler previous_terminate = nullptr;

// A stack for the handlers, for a thread that has none: a stack overflow leaves no room on the
// thread's own stack for the handler that removes the file.
alignas(16) char alternate_stack[65536];

// Makes the slot's pages writable (`writable`) or read-only again.
void protect_slot(bool writable) {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0 || kSlotAlignment % static_cast<std::size_t>(page) != 0) return;
    ::mprotect(temporary_slot, sizeof temporary_slot, writable ? PROT_READ | PROT_WRITE : PROT_READ);
}

extern "C" void remove_temporary_and_end(int signal, siginfo_t* info, void*) {
    const int saved_errno = errno;
    if (armed != 0) ::unlink(temporary_slot);
    armed = 0;
    // The default action, taken once this handler returns (the signal is held until then), ends
    // the process with the signal's own status. A fault that the system raised for an instruction
    // comes again when the instruction runs again, with all that the fault tells; any other signal
    // is raised again.
    ::sigaction(signal, &previous_actions[signal], nullptr);
    if (!is_fault(signal) || info == nullptr || info->si_code <= 0) ::raise(signal);
    errno = saved_errno;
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

// Holds the signals that the handlers take back while it lives, so that the slot and the handlers
// change together.
class HeldSignals {
public:
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for_each_ending_signal([&](int signal) { sigaddset(&held, signal); });
        ::sigprocmask(SIG_BLOCK, &held, &saved_);
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

private:
    sigset_t saved_{};
};

// Puts `path` into the slot and the handlers in place of the signals' default actions (a signal
// that the program ignores or takes itself is left to it, as it does not end the process). Called
// with the signals held.
void arm(const std::string& path) {
    static const bool once = [] {
        std::atexit(remove_temporary_at_exit);
        previous_terminate = std::set_terminate(remove_temporary_and_terminate);
        return true;
    }();
    (void)once;
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t stack{};
        stack.ss_sp = alternate_stack;
        stack.ss_size = sizeof alternate_stack;
        ::sigaltstack(&stack, nullptr);
    }
    protect_slot(true);
    std::memcpy(temporary_slot, path.c_str(), path.size() + 1);
    protect_slot(false);
    armed = 1;
    struct sigaction action {};
    action.sa_sigaction = remove_temporary_and_end;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for_each_ending_signal([&](int signal) { sigaddset(&action.sa_mask, signal); });
    for_each_ending_signal([&](int signal) {
        ::sigaction(signal, nullptr, &previous_actions[signal]);
        if (previous_actions[signal].sa_handler == SIG_DFL) ::sigaction(signal, &action, nullptr);
    });
}

// Empties the slot and gives the signals their actions back. Called with the signals held.
void disarm() {
    armed = 0;
    for_each_ending_signal([](int signal) {
        if (previous_actions[signal].sa_handler == SIG_DFL) ::sigaction(signal, &previous_actions[signal], nullptr);
    });
    protect_slot(true);
    temporary_slot[0] = '\0';
    protect_slot(false);
}

// A mode as chmod takes it, in four octal digits.
std::string octal(mode_t mode) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04o", static_cast<unsigned>(mode & 07777));
    return digits;
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Reads the extended attributes of `fd` that this process may see, sorted by name; none where the
// file system keeps none. False with the system's reason otherwise, and the attribute's name in
// `name` when it is one attribute that cannot be read.
bool read_attributes(int fd, std::vector<InPlaceFile::Attribute>& attributes, std::string& name, std::string& reason) {
    attributes.clear();
    std::string names;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0 && (errno == ENOTSUP || errno == ENOSYS)) return true;
        if (size >= 0) {
            names.resize(static_cast<std::size_t>(size));
            const ssize_t listed = ::flistxattr(fd, names.data(), names.size());
            if (listed >= 0) {
                names.resize(static_cast<std::size_t>(listed));
                break;
            }
        }
        if (errno != ERANGE) {  // ERANGE: the list grew meanwhile
            reason = std::strerror(errno);
            return false;
        }
    }
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = names.find('\0', at);
        InPlaceFile::Attribute attribute{names.substr(at, end - at), {}};
        at = end == std::string::npos ? names.size() : end + 1;
        for (;;) {
            const ssize_t size = ::fgetxattr(fd, attribute.name.c_str(), nullptr, 0);
            if (size >= 0) {
                attribute.value.resize(static_cast<std::size_t>(size));
                const ssize_t got =
                    ::fgetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size());
                if (got >= 0) {
                    attribute.value.resize(static_cast<std::size_t>(got));
                    break;
                }
            }
            if (errno != ERANGE) {  // ERANGE: the value grew meanwhile
                name = attribute.name;
                reason = std::strerror(errno);
                return false;
            }
        }
        attributes.push_back(std::move(attribute));
    }
    std::sort(attributes.begin(), attributes.end(),
              [](const InPlaceFile::Attribute& a, const InPlaceFile::Attribute& b) { return a.name < b.name; });
    return true;
}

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
    const auto not_regular = [&] {
        error = shown_ + " is not a regular file";
        return false;
    };
    const std::string given(path);
    char resolved[PATH_MAX];
    if (::realpath(given.c_str(), resolved) == nullptr) {
        // A name that leads to no path, such as /proc/self/fd/0 of a pipe, may still lead to a file.
        const int reason = errno;
        struct stat found {};
        if (::stat(given.c_str(), &found) == 0 && !S_ISREG(found.st_mode)) return not_regular();
        errno = reason;
        return cannot_read();
    }
    target_ = resolved;
    struct stat named {};
    if (::lstat(resolved, &named) != 0) return cannot_read();
    if (!S_ISREG(named.st_mode)) return not_regular();
    // Not blocking and not following a link, in case the name changed since it was looked at.
    fd_ = ::open(resolved, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) return cannot_read();
    struct stat status {};
    if (::fstat(fd_, &status) != 0) return cannot_read();
    if (!S_ISREG(status.st_mode)) return not_regular();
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
    std::string name;
    std::string reason;
    if (!read_attributes(fd_, attributes_, name, reason)) {
        error = name.empty() ? "cannot read the extended attributes of " + shown_ + ": " + reason
                             : "cannot read the extended attribute `" + json::displayable(name) + "` of " + shown_ +
                                   ": " + reason;
        return false;
    }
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
    if (temporary.size() >= PATH_MAX + 1) {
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
    // The owner now, so that a file that cannot be kept is refused before it is written; the mode
    // and the extended attributes once it is written (keep_metadata), as a write by a process
    // without the privilege clears the set-user-ID and set-group-ID bits, and a change of owner
    // clears them too.
    struct stat made {};
    if (::fstat(temporary_fd_, &made) != 0 ||
        ((made.st_uid != owner_ || made.st_gid != group_) && ::fchown(temporary_fd_, owner_, group_) != 0)) {
        error = "cannot keep the owner and group of " + shown_ + " (`" + std::to_string(owner_) + ":" +
                std::to_string(group_) + "`): " + std::strerror(errno);
        discard();
        return false;
    }
    return true;
}

bool InPlaceFile::keep_metadata(std::string& error) const {
    // Names the attribute where it is one (none: the list of them).
    const auto attribute_error = [&](std::string_view name, std::string_view reason) {
        error = (name.empty() ? "cannot keep the extended attributes of "
                              : "cannot keep the extended attribute `" + json::displayable(name) + "` of ") +
                shown_ + ": " + std::string(reason);
        return false;
    };
    // What the new file has of its own (an ACL taken from the folder's default ACL) goes first.
    std::vector<Attribute> present;
    std::string name;
    std::string reason;
    if (!read_attributes(temporary_fd_, present, name, reason)) return attribute_error(name, reason);
    for (const Attribute& attribute : present) {
        const bool kept = std::any_of(attributes_.begin(), attributes_.end(),
                                      [&](const Attribute& wanted) { return wanted.name == attribute.name; });
        if (!kept && ::fremovexattr(temporary_fd_, attribute.name.c_str()) != 0)
            return attribute_error(attribute.name, std::strerror(errno));
    }
    // The attributes before the mode: an ACL (system.posix_acl_access) sets the group bits from its
    // mask, and the mode then sets them, and the ACL's mask, as they were.
    for (const Attribute& attribute : attributes_) {
        if (::fsetxattr(temporary_fd_, attribute.name.c_str(), attribute.value.data(), attribute.value.size(), 0) != 0)
            return attribute_error(attribute.name, std::strerror(errno));
    }
    if (::fchmod(temporary_fd_, mode_) != 0) {
        error = "cannot keep the mode of " + shown_ + ": " + std::strerror(errno);
        return false;
    }
    // What the system made of them, read back: nothing of the file is kept that was not asked for.
    struct stat made {};
    if (::fstat(temporary_fd_, &made) != 0) {
        error = cannot_write(std::strerror(errno));
        return false;
    }
    if ((made.st_mode & 07777) != mode_) {
        error = "cannot keep the mode of " + shown_ + " (`" + octal(mode_) + "`): the new file's is `" +
                octal(made.st_mode & 07777) + "`";
        return false;
    }
    if (!read_attributes(temporary_fd_, present, name, reason)) return attribute_error(name, reason);
    for (std::size_t i = 0; i < std::max(present.size(), attributes_.size()); ++i) {
        if (i < present.size() && i < attributes_.size() && present[i] == attributes_[i]) continue;
        const Attribute& differing = i < attributes_.size() ? attributes_[i] : present[i];
        return attribute_error(differing.name, "the new file's reads back otherwise");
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
    std::string kept;
    if (!keep_metadata(kept)) return fail(kept);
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

}  // namespace admin_cli::files
