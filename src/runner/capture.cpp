// Per-check output capture.
#include "runner/capture.hpp"

#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace admin_cli::runner {
namespace {

thread_local std::string* t_capture = nullptr;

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

}  // namespace admin_cli::runner
