// Per-check output capture: forwarding buffers on the standard streams that send what a thread
// writes to that thread's capture buffer while one is active, and the print helper for checks.
#pragma once

#include <iosfwd>
#include <streambuf>
#include <string>
#include <string_view>

namespace admin_cli::runner {

// Writes `text` to the calling check's captured output, or straight to standard output when the
// calling thread captures nothing (no check, or `--no-capture`).
void print(std::string_view text);

// Writes all of `text` to the file descriptor `fd`, retrying after interruptions and short writes.
// Returns 0, or the errno value of the failed write.
int write_all(int fd, std::string_view text) noexcept;

// While alive, what any thread writes through std::cout, std::cerr and std::clog goes to that
// thread's active capture buffer (see CaptureScope), or else straight to file descriptor 1 (cout)
// or 2 (cerr, clog), unbuffered so that it keeps its place among the runner's own writes.
// The destructor puts the original buffers back. At most one may exist at a time, created and
// destroyed while no other thread uses the streams.
class ConsoleRedirect {
public:
    ConsoleRedirect();
    ~ConsoleRedirect();
    ConsoleRedirect(const ConsoleRedirect&) = delete;
    ConsoleRedirect& operator=(const ConsoleRedirect&) = delete;

private:
    class Forwarder : public std::streambuf {
    public:
        explicit Forwarder(int fd) : fd_(fd) {}

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize size) override;
        int sync() override { return 0; }

    private:
        int fd_;
    };

    Forwarder out_{1};
    Forwarder err_{2};
    std::streambuf* old_out_;
    std::streambuf* old_err_;
    std::streambuf* old_log_;
};

// While alive, what the calling thread writes through print() and, under a ConsoleRedirect, the
// standard streams is appended to `buffer`. `buffer` must outlive the scope; scopes nest.
class CaptureScope {
public:
    explicit CaptureScope(std::string& buffer) noexcept;
    ~CaptureScope();
    CaptureScope(const CaptureScope&) = delete;
    CaptureScope& operator=(const CaptureScope&) = delete;

    // Whether the calling thread captures its output at the moment.
    [[nodiscard]] static bool active() noexcept;
    // Appends to the calling thread's capture buffer; returns false when there is none.
    static bool append(std::string_view text);

private:
    std::string* previous_;
};

}  // namespace admin_cli::runner
