// Per-check output capture.
#include "runner/capture.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

namespace admin_cli::runner {
namespace {

thread_local std::string* t_capture = nullptr;

// What the last-words handlers need while descriptors 1 and 2 lead to the pipe: the descriptors
// as they were, and the pipe's end to read. Set before any check starts, cleared when the run ends.
std::atomic<bool> g_piped{false};
std::atomic<int> g_saved_out{-1};
std::atomic<int> g_saved_err{-1};
std::atomic<int> g_pipe_read{-1};

// The end of what the pipe gave the running check's captured output so far, the last kTail
// bytes of it, for the last-words handlers: the process may end under the check before the
// report shows it. Written by the thread that reads the pipe, byte by byte (relaxed), so that a
// handler on another thread reads it without a race; `g_tail_size` counts the check's bytes.
constexpr std::size_t kTail = 16384;
std::array<std::atomic<char>, kTail> g_tail{};
std::atomic<std::uint64_t> g_tail_size{0};

// The reading thread holds `g_reading` while it reads the pipe and keeps what it read; a handler
// sets `g_stop_reading` and waits for `g_reading` to drop, so that no byte is lost in between.
std::atomic<bool> g_reading{false};
std::atomic<bool> g_stop_reading{false};

void keep_tail(std::string_view bytes) {
    const std::uint64_t size = g_tail_size.load(std::memory_order_relaxed);
    if (bytes.size() > kTail) {
        g_tail_size.store(size + bytes.size() - kTail, std::memory_order_relaxed);
        keep_tail(bytes.substr(bytes.size() - kTail));
        return;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        g_tail[(size + i) % kTail].store(bytes[i], std::memory_order_relaxed);
    }
    g_tail_size.store(size + bytes.size(), std::memory_order_release);
}

constexpr std::array<int, 5> kFatalSignals = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
std::array<struct sigaction, kFatalSignals.size()> g_previous_actions{};
std::terminate_handler g_previous_terminate = nullptr;

// Writes the bytes of the tail from `from` to `to` (counted from the check's first) to standard
// error, through `buffer`. Async-signal-safe.
void show_tail(std::uint64_t from, std::uint64_t to, char* buffer, std::size_t size) noexcept {
    while (from < to) {
        std::size_t piece = 0;
        for (; piece < size && from < to; ++piece, ++from) {
            buffer[piece] = g_tail[from % kTail].load(std::memory_order_relaxed);
        }
        write_all(2, std::string_view(buffer, piece));
    }
}

// Puts descriptors 1 and 2 back and copies to standard error what the running check's capture
// took from the pipe last and what the pipe still holds, once. Async-signal-safe.
void hand_back_descriptors() noexcept {
    if (!g_piped.exchange(false)) return;
    g_stop_reading.store(true);
    // Bounded: the reading thread may be the one that is ending.
    for (long spins = 0; g_reading.load() && spins < 100'000'000; ++spins) {
    }
    ::dup2(g_saved_out.load(), 1);
    ::dup2(g_saved_err.load(), 2);
    char buffer[4096];
    const std::uint64_t size = g_tail_size.load(std::memory_order_acquire);
    show_tail(size > kTail ? size - kTail : 0, size, buffer, sizeof buffer);
    for (;;) {
        const ssize_t got = ::read(g_pipe_read.load(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        write_all(2, std::string_view(buffer, static_cast<std::size_t>(got)));
    }
}

[[noreturn]] void on_terminate() {
    hand_back_descriptors();
    if (g_previous_terminate != nullptr) g_previous_terminate();
    std::abort();
}

// The handler that was in place takes over: a fault made by an instruction comes back when the
// handler returns and meets it; a signal that was sent is sent again, and arrives once this
// handler has returned.
void on_fatal_signal(int signal, siginfo_t* info, void*) {
    const int saved_errno = errno;
    hand_back_descriptors();
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        if (kFatalSignals[i] == signal) ::sigaction(signal, &g_previous_actions[i], nullptr);
    }
    if (info == nullptr || info->si_code <= 0) ::raise(signal);
    errno = saved_errno;
}

void hand_back_at_exit() { hand_back_descriptors(); }

void install_last_words() {
    static const bool at_exit = std::atexit(hand_back_at_exit) == 0;
    (void)at_exit;
    g_previous_terminate = std::set_terminate(on_terminate);
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
        ::sigaction(kFatalSignals[i], &action, &g_previous_actions[i]);
}

void remove_last_words() {
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
        ::sigaction(kFatalSignals[i], &g_previous_actions[i], nullptr);
    std::set_terminate(g_previous_terminate);
}

}  // namespace

int write_all(int fd, std::string_view text) noexcept {
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

void print(std::string_view text) {
    if (!CaptureScope::append(text)) write_all(1, text);
}

CaptureScope::CaptureScope(std::string& buffer) noexcept : previous_(t_capture) { t_capture = &buffer; }
CaptureScope::~CaptureScope() { t_capture = previous_; }

bool CaptureScope::active() noexcept { return t_capture != nullptr; }

bool CaptureScope::append(std::string_view text) {
    if (t_capture == nullptr) return false;
    t_capture->append(text);
    return true;
}

ConsoleRedirect::ConsoleRedirect()
    : old_out_(std::cout.rdbuf(&out_)), old_err_(std::cerr.rdbuf(&err_)), old_log_(std::clog.rdbuf(&err_)) {}

ConsoleRedirect::~ConsoleRedirect() {
    std::cout.rdbuf(old_out_);
    std::cerr.rdbuf(old_err_);
    std::clog.rdbuf(old_log_);
}

ConsoleRedirect::Forwarder::int_type ConsoleRedirect::Forwarder::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
}

// Always reports the whole text as written: a failed console write must not leave the shared
// stream in a failed state for every other check.
std::streamsize ConsoleRedirect::Forwarder::xsputn(const char* text, std::streamsize size) {
    std::string_view view(text, static_cast<std::size_t>(size));
    if (!CaptureScope::append(view)) write_all(fd_, view);
    return size;
}

StandardOutputs::StandardOutputs(Mode mode) {
    if (mode == Mode::kUnchanged) return;
    // What C stdio holds goes out where it was meant to, before descriptor 1 moves.
    std::fflush(stdout);
    report_fd_ = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (report_fd_ < 0) {
        error_ = errno;
        return;
    }
    if (mode == Mode::kToError) {
        ::dup2(2, 1);
        to_error_ = true;
        return;
    }
    int ends[2] = {-1, -1};
    error_fd_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (error_fd_ < 0 || ::pipe2(ends, O_CLOEXEC) != 0 || (wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0) {
        error_ = errno;
        for (int fd : {error_fd_, ends[0], ends[1], wake_fd_}) {
            if (fd >= 0) ::close(fd);
        }
        error_fd_ = wake_fd_ = -1;
        return;
    }
    pipe_read_ = ends[0];
    // Kept open while the run lasts, so that the pipe never reads as ended, even when a check
    // closes descriptors 1 and 2.
    pipe_write_ = ends[1];
    ::fcntl(pipe_read_, F_SETFL, ::fcntl(pipe_read_, F_GETFL) | O_NONBLOCK);
    g_saved_out.store(report_fd_);
    g_saved_err.store(error_fd_);
    g_pipe_read.store(pipe_read_);
    g_stop_reading.store(false);
    install_last_words();
    g_piped.store(true);
    // Without close-on-exec, as standard output and error are: a program that a check starts
    // writes into the pipe too.
    ::dup2(pipe_write_, 1);
    ::dup2(pipe_write_, 2);
}

StandardOutputs::~StandardOutputs() {
    finish();
    if (report_fd_ >= 0) ::close(report_fd_);
}

void StandardOutputs::drain(std::string* check_output) { drain_at_most(check_output, SIZE_MAX); }

void StandardOutputs::drain_at_most(std::string* check_output, std::size_t limit) {
    if (pipe_read_ < 0) return;
    char buffer[65536];
    struct Reading {
        Reading() { g_reading.store(true); }
        ~Reading() { g_reading.store(false); }
    };
    for (;;) {
        const Reading reading;
        if (g_stop_reading.load()) return;  // a last-words handler has the pipe now
        if (limit == 0) return;
        const ssize_t got = ::read(pipe_read_, buffer, std::min(sizeof buffer, limit));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        limit -= static_cast<std::size_t>(got);
        const std::string_view bytes(buffer, static_cast<std::size_t>(got));
        if (check_output != nullptr) {
            check_output->append(bytes);
            keep_tail(bytes);
        } else {
            pass_lines(bytes, false);
        }
    }
}

void StandardOutputs::wait(std::string* check_output) {
    if (pipe_read_ < 0) return;
    pollfd polled[2] = {{pipe_read_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(polled, 2, -1) < 0) return;  // interrupted: the caller looks again
    if ((polled[1].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(wake_fd_, &count, sizeof count);
    }
    if (polled[0].revents != 0) drain(check_output);
}

void StandardOutputs::restart_tail() noexcept { g_tail_size.store(0, std::memory_order_relaxed); }

void StandardOutputs::notify() noexcept {
    if (wake_fd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
}

void StandardOutputs::finish() {
    if (to_error_) {
        std::fflush(stdout);
        ::dup2(report_fd_, 1);
        to_error_ = false;
    }
    if (pipe_read_ < 0) return;
    g_piped.store(false);
    remove_last_words();
    g_stop_reading.store(false);
    ::dup2(report_fd_, 1);
    ::dup2(error_fd_, 2);
    ::close(pipe_write_);
    // What the pipe holds now, and no more: a program that a check started may hold the pipe
    // and go on writing.
    int pending = 0;
    if (::ioctl(pipe_read_, FIONREAD, &pending) == 0 && pending > 0) {
        drain_at_most(nullptr, static_cast<std::size_t>(pending));
    }
    pass_lines({}, true);
    for (int fd : {pipe_read_, wake_fd_, error_fd_}) ::close(fd);
    pipe_read_ = pipe_write_ = wake_fd_ = error_fd_ = -1;
}

void StandardOutputs::pass_lines(std::string_view bytes, bool all) {
    const auto last = bytes.rfind('\n');
    if (last != std::string_view::npos) {
        line_.append(bytes.substr(0, last + 1));
        write_all(error_fd_, line_);
        line_.assign(bytes.substr(last + 1));
    } else {
        line_.append(bytes);
    }
    if (line_.size() >= kLinePiece || (all && !line_.empty())) {
        if (all) line_ += '\n';
        write_all(error_fd_, line_);
        line_.clear();
    }
}

}  // namespace admin_cli::runner
