// The language server on arbitrary client input. The first byte chooses the way in: even, the rest
// is message bodies separated by NUL bytes, handed to one session one by one; odd, the rest is the
// byte stream of a whole session, framing and all. Nothing may crash or hang; every message the
// server sends is one JSON value, and on the stream every byte of its output is a framed message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "json/reader.hpp"
#include "lsp/server.hpp"
#include "services/restaurant.hpp"

namespace lsp = admin_cli::lsp;
using admin_cli::fuzz::require;

namespace {

constexpr std::size_t kMaxBytes = 1 << 16;

lsp::ServerOptions options() {
    return {{"registry_tool", "0", "https://example.invalid/registry_tool"},
            admin_cli::services::restaurant::tests::kRoster};
}

void require_json(std::string_view body) {
    admin_cli::json::Reader reader(body);
    require(reader.skip_value() && reader.finish(), "the server sent a body that is no JSON value");
}

void bodies(std::string_view input) {
    lsp::Server server(options());
    const lsp::Send send = [](std::string_view body) { require_json(body); };
    while (!server.ended()) {
        const std::size_t end = input.find('\0');
        server.handle(input.substr(0, end), send);
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    const int status = server.exit_status();
    require(status == 0 || status == 1, "the session's exit status is neither 0 nor 1");
}

// `output` is nothing but messages, each `Content-Length: N` CR LF CR LF and a body of N bytes.
void require_framed(std::string_view output) {
    constexpr std::string_view kHeader = "Content-Length: ";
    while (!output.empty()) {
        require(output.starts_with(kHeader), "the server wrote something that is no message header");
        output.remove_prefix(kHeader.size());
        std::size_t length = 0;
        std::size_t digits = 0;
        for (; digits < output.size() && output[digits] >= '0' && output[digits] <= '9'; ++digits)
            length = length * 10 + static_cast<std::size_t>(output[digits] - '0');
        require(digits != 0 && output.substr(digits).starts_with("\r\n\r\n"), "a malformed header was written");
        output.remove_prefix(digits + 4);
        require(length <= output.size(), "a message is shorter than its header says");
        require_json(output.substr(0, length));
        output.remove_prefix(length);
    }
}

void stream(std::string_view input) {
    std::string bytes(input);
    std::FILE* in = fmemopen(bytes.data(), bytes.size(), "rb");
    if (in == nullptr) return;  // an empty stream cannot be opened; there is nothing to read
    char* written = nullptr;
    std::size_t written_size = 0;
    std::FILE* out = open_memstream(&written, &written_size);
    std::FILE* errors = std::fopen("/dev/null", "w");
    require(out != nullptr && errors != nullptr, "the output streams could not be opened");
    const int status = lsp::run_server(in, out, errors, kMaxBytes, options());
    std::fclose(in);
    std::fclose(out);
    std::fclose(errors);
    require(status == 0 || status == 1, "the session's exit status is neither 0 nor 1");
    require_framed(std::string_view(written, written_size));
    std::free(written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        bodies(input);
    } else {
        stream(input);
    }
    return 0;
}
