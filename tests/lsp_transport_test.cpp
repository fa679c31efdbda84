// The language server's positions in each encoding, and a session run over streams of bytes:
// the base protocol's framing, the bound on a body, and how a malformed header ends the session.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lsp/positions.hpp"
#include "lsp/server.hpp"
#include "support.hpp"

namespace {

using admin_cli::lsp::Encoding;
using admin_cli::lsp::LineIndex;
using admin_cli::lsp::Position;

TEST(LspPositions, OffsetsAndPositionsAgreeInEveryEncoding) {
    // Line 0 "aü" (ü two bytes), line 1 "ß🍕x" with a CR before its line feed, line 2 empty.
    const std::string text = "a\xC3\xBC\n\xC3\x9F\xF0\x9F\x8D\x95x\r\n";
    struct Case {
        Encoding encoding;
        std::size_t emoji_end;  // the character after the emoji on line 1
        std::size_t line_end;   // line 1's length, before CR LF
    };
    for (const Case& c : {Case{Encoding::kUtf8, 6, 7}, Case{Encoding::kUtf16, 3, 4}, Case{Encoding::kUtf32, 2, 3}}) {
        SCOPED_TRACE(std::string(admin_cli::lsp::encoding_name(c.encoding)));
        const LineIndex lines(text, c.encoding);
        EXPECT_EQ(lines.position(10), (Position{1, c.emoji_end}));  // the `x`
        EXPECT_EQ(lines.offset(Position{1, c.emoji_end}), 10u);
        EXPECT_EQ(lines.position(0), (Position{0, 0}));
        EXPECT_EQ(lines.position(text.size()), (Position{2, 0}));
        EXPECT_EQ(lines.offset(Position{1, 99}), 11u) << "a character past the line's end is its end";
        EXPECT_EQ(lines.offset(Position{7, 0}), text.size()) << "a line past the last is the text's end";
        EXPECT_EQ(lines.position(lines.line_end(1)), (Position{1, c.line_end}));
    }
    // Inside the emoji's two UTF-16 units, and inside its four bytes counted as code points: before it.
    EXPECT_EQ(LineIndex(text, Encoding::kUtf16).offset(Position{1, 2}), 6u);
    EXPECT_EQ(LineIndex(text, Encoding::kUtf32).position(8), (Position{1, 1}));
}

// A session run over streams of bytes: what it wrote on its output and its errors, and its status.
struct StreamSession {
    std::string out;
    std::string errors;
    int status = -1;
};

StreamSession run_streams(std::string input, std::size_t max_bytes = 1 << 20) {
    StreamSession session;
    std::FILE* in = fmemopen(input.data(), input.size(), "r");
    if (input.empty()) in = std::fopen("/dev/null", "r");
    char* out_buffer = nullptr;
    char* error_buffer = nullptr;
    std::size_t out_size = 0;
    std::size_t error_size = 0;
    std::FILE* out = open_memstream(&out_buffer, &out_size);
    std::FILE* errors = open_memstream(&error_buffer, &error_size);
    session.status = admin_cli::lsp::run_server(
        in, out, errors, max_bytes,
        {{"registry_tool", "9.9.9", "https://example.invalid/admin_cli"}, admin_cli::testing::fixture_roster()});
    std::fclose(in);
    std::fclose(out);
    std::fclose(errors);
    session.out.assign(out_buffer, out_size);
    session.errors.assign(error_buffer, error_size);
    std::free(out_buffer);
    std::free(error_buffer);
    return session;
}

std::string framed(std::string_view body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

TEST(LspTransport, FramesSkipsWhatIsTooLargeAndEndsOnAMalformedHeader) {
    const std::string initialize = framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
    const std::string shutdown_body = R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})";
    const std::string shutdown = framed(shutdown_body);
    const std::string exit = framed(R"({"jsonrpc":"2.0","method":"exit"})");
    struct Case {
        std::string name;
        std::string input;
        int status;
        std::size_t answers;  // the messages on the output
        std::string error;    // a piece of the error output ("" for none)
    };
    const Case cases[] = {
        {"a whole session", initialize + shutdown + exit, 0, 2, ""},
        {"exit alone", initialize + exit, 1, 1, ""},
        {"the end of input between messages", initialize, 1, 1, ""},
        {"the end after shutdown", initialize + shutdown, 0, 2, ""},
        {"no input", "", 1, 0, ""},
        {"other header fields, LF alone, any case",
         initialize + "content-length: " + std::to_string(shutdown_body.size()) +
             "\nContent-Type: application/vscode-jsonrpc; charset=utf-8\n\n" + shutdown_body + exit,
         0, 2, ""},
        {"no Content-Length", "Content-Type: x\r\n\r\n{}" + initialize, 1, 0, "without `Content-Length`"},
        {"a length that is no number", "Content-Length: 12a\r\n\r\n" + initialize, 1, 0, "not a decimal number"},
        {"a length too large for any number", "Content-Length: 99999999999999999999999\r\n\r\n", 1, 0,
         "not a decimal number"},
        {"a header line without a colon", "Content-Length 5\r\n\r\n", 1, 0, "without `:`"},
        {"the end inside a header", initialize + "Content-Len", 1, 1, "inside a message header"},
        {"the end inside a body", initialize + "Content-Length: 100\r\n\r\n{}", 1, 1, "inside a message body"},
        {"a body above the bound", framed(std::string(300, ' ')) + initialize + shutdown + exit, 0, 2,
         "a message of `300` bytes is above the limit of `200` bytes; it is skipped"},
        {"a bound claimed but not given", "Content-Length: 1000000000\r\n\r\n{}", 1, 0, "inside a message body"},
        {"a body that is no JSON, then more", framed("{,") + initialize + shutdown + exit, 0, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StreamSession session = run_streams(c.input, 200);
        EXPECT_EQ(session.status, c.status);
        std::size_t messages = 0;
        for (std::size_t at = 0; (at = session.out.find("Content-Length: ", at)) != std::string::npos; ++at) ++messages;
        EXPECT_EQ(messages, c.answers) << session.out;
        if (c.error.empty()) {
            EXPECT_EQ(session.errors, "");
        } else {
            EXPECT_NE(session.errors.find(c.error), std::string::npos) << session.errors;
        }
    }
}

}  // namespace
