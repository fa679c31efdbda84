// Per-check output capture: forwarding buffers on the standard streams that send what a thread
// writes to that thread's capture buffer while one is active, the print helper for checks, and
// the pipe behind descriptors 1 and 2 that takes what a check writes past the streams.
#pragma once

#include <cstddef>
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

// Where descriptors 1 and 2 lead while checks run, so that nothing a check writes past the
// standard streams (C stdio, `write(1, ...)`, its own threads) lands in the report:
//   kCaptured      a pipe that the run reads (wait(), drain()); the report goes to report_fd(), a
//                  duplicate of standard output as it was
//   kToError       (no capture, a machine form) descriptor 1 leads to standard error, so that the
//                  checks' output still passes through but stays out of the report
//   kUnchanged     (no capture) both stay as they are; report_fd() is 1
// The destructor (or finish()) puts both back. Under kCaptured, std::terminate, the signals that
// end the process with a core (SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL) and std::exit first put
// descriptors 1 and 2 back and copy what the pipe holds to standard error, so that the C++
// runtime's last words and what a check wrote just before reach the terminal; the handlers that
// were in place before are called after that (or put back when the run ends). When the pipe
// feeds the running check's captured output, they first show the end of what it holds. At most one may
// exist at a time; create and finish it on the thread that runs the checks.
class StandardOutputs {
public:
    enum class Mode { kCaptured, kToError, kUnchanged };

    // Sets the descriptors up for `mode`. Where that fails (no descriptor left), error() tells why
    // and nothing was changed.
    explicit StandardOutputs(Mode mode);
    ~StandardOutputs();
    StandardOutputs(const StandardOutputs&) = delete;
    StandardOutputs& operator=(const StandardOutputs&) = delete;

    // The errno value of the failed set-up, or 0.
    [[nodiscard]] int error() const noexcept { return error_; }
    // Where the report goes: the duplicate of standard output, or 1.
    [[nodiscard]] int report_fd() const noexcept { return report_fd_ >= 0 ? report_fd_ : 1; }
    // Whether descriptors 1 and 2 lead to the pipe (kCaptured, set up).
    [[nodiscard]] bool piped() const noexcept { return pipe_read_ >= 0; }

    // Reads what the pipe holds now without waiting: appended to `check_output` when it is not
    // null, else passed to standard error as it was, whole lines at a time (the end of a line not
    // yet ended is kept for the next call, up to kLinePiece bytes).
    void drain(std::string* check_output);
    // Waits until notify() is called or the pipe holds bytes, and drains what it holds as drain().
    void wait(std::string* check_output);
    // Wakes wait(), from any thread.
    void notify() noexcept;
    // Should the process end from now on, the last-words handlers show the end (16 KiB at most)
    // of what the pipe gave a check's captured output after this call: call it as such a check
    // begins, and as it has been recorded.
    void restart_tail() noexcept;
    // Puts descriptors 1 and 2 back, then passes on to standard error what the pipe still holds
    // and what is left of a line. Later calls do nothing.
    void finish();

    // The longest piece of a line held back while it waits for its end.
    static constexpr std::size_t kLinePiece = std::size_t{1} << 20;

private:
    void drain_at_most(std::string* check_output, std::size_t limit);
    void pass_lines(std::string_view bytes, bool all);

    int error_ = 0;
    int report_fd_ = -1;  // duplicate of standard output as it was
    int error_fd_ = -1;   // duplicate of standard error as it was
    int pipe_read_ = -1;
    int pipe_write_ = -1;
    int wake_fd_ = -1;
    bool to_error_ = false;
    std::string line_;  // the start of a line not yet ended, on its way to standard error
};

}  // namespace admin_cli::runner
