// The base protocol of the language server: messages framed by a header of `Content-Length` (and
// other fields, which are ignored) and a blank line, read from and written to byte streams.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace admin_cli::lsp {

// What reading the next message gave.
enum class Frame {
    kMessage,    // a body, in the caller's string
    kEnd,        // the input ended between messages
    kTooLarge,   // a body above the bound: skipped unread, the stream stands after it
    kMalformed,  // a header without a sound `Content-Length`, or the input ended inside a message
};

struct FrameResult {
    Frame frame = Frame::kEnd;
    std::size_t length = 0;  // kMessage, kTooLarge: the body's length
    std::string problem;     // kMalformed: what is wrong (lower-case, no final full stop)
};

// Reads messages from `in`, which must stay open while the reader is used. A header is lines
// ending in CR LF (or LF alone), each `Name: value`; names are compared without letter case,
// `Content-Length` must be given once as a decimal number, the other fields are ignored. A header
// line longer than kMaxHeaderLine is malformed.
class MessageReader {
public:
    static constexpr std::size_t kMaxHeaderLine = 1024;

    MessageReader(std::FILE* in, std::size_t max_bytes) : in_(in), max_bytes_(max_bytes) {}

    // The next message's body into `body` (replacing it). A body longer than the bound is read
    // past in pieces, never held, and reported as kTooLarge. After kEnd or kMalformed the stream is
    // not read further.
    FrameResult next(std::string& body);

private:
    // One header line without its line end into `line`; false at the end of input.
    bool header_line(std::string& line, bool& too_long);
    FrameResult read_header(std::size_t& length);

    std::FILE* in_;
    std::size_t max_bytes_;
};

// Writes `body` to `out` as one message and flushes it; false when the stream refuses it.
bool write_message(std::FILE* out, std::string_view body);

}  // namespace admin_cli::lsp
