// The base protocol's framing. Accepted:
//
//   message = header body
//   header  = *( field line-end ) line-end       ; ends with an empty line
//   field   = name ":" *space value              ; `Content-Length` once, as 1*DIGIT
//   line-end = CR LF | LF
//
// The body is exactly Content-Length bytes. The input ending before a header's first byte is the
// end of the session; ending anywhere after it is a malformed message.
#include "lsp/transport.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string>

namespace admin_cli::lsp {

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

FrameResult malformed(std::string problem) { return {Frame::kMalformed, 0, std::move(problem)}; }

// The length of a `Content-Length` field's value, or nothing when it is not a decimal number.
std::optional<std::size_t> length_of(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return length;
}

}  // namespace

bool MessageReader::header_line(std::string& line, bool& too_long) {
    line.clear();
    too_long = false;
    for (int c = std::getc(in_); c != EOF; c = std::getc(in_)) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        if (line.size() == kMaxHeaderLine) {
            too_long = true;
            return true;
        }
        line.push_back(static_cast<char>(c));
    }
    return false;
}

FrameResult MessageReader::read_header(std::size_t& length) {
    std::optional<std::size_t> given;
    std::string line;
    bool too_long = false;
    for (bool first = true;; first = false) {
        if (!header_line(line, too_long)) {
            if (first && line.empty()) return {Frame::kEnd, 0, {}};
            return malformed("the input ended inside a message header");
        }
        if (too_long) return malformed("a header line longer than `" + std::to_string(kMaxHeaderLine) + "` bytes");
        if (line.empty()) break;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) return malformed("a header line without `:`");
        if (!equal_ignoring_case(std::string_view(line).substr(0, colon), "Content-Length")) continue;
        if (given) return malformed("`Content-Length` given twice");
        given = length_of(std::string_view(line).substr(colon + 1));
        if (!given) return malformed("`Content-Length` is not a decimal number");
    }
    if (!given) return malformed("a message header without `Content-Length`");
    length = *given;
    return {Frame::kMessage, length, {}};
}

FrameResult MessageReader::next(std::string& body) {
    std::size_t length = 0;
    FrameResult header = read_header(length);
    if (header.frame != Frame::kMessage) return header;
    if (length > max_bytes_) {
        char piece[1 << 16];
        for (std::size_t left = length; left > 0;) {
            const std::size_t got = std::fread(piece, 1, std::min(left, sizeof piece), in_);
            if (got == 0) return malformed("the input ended inside a message body");
            left -= got;
        }
        return {Frame::kTooLarge, length, {}};
    }
    // The body grows as its bytes come, so that a length that the input does not back takes no memory.
    body.clear();
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    while (body.size() < length) {
        const std::size_t had = body.size();
        body.resize(had + std::min(kPiece, length - had));
        const std::size_t got = std::fread(body.data() + had, 1, body.size() - had, in_);
        body.resize(had + got);
        if (got == 0) return malformed("the input ended inside a message body");
    }
    return header;
}

bool write_message(std::FILE* out, std::string_view body) {
    const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
           std::fwrite(body.data(), 1, body.size(), out) == body.size() && std::fflush(out) == 0;
}

}  // namespace admin_cli::lsp
