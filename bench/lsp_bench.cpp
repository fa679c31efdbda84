// The language server's speed as a client sees it: from writing a `textDocument/didChange` to the
// server's standard input until its `textDocument/publishDiagnostics` for that version has been
// read from its standard output, with the built `registry_tool lsp` as a child process.
//
// Benchmarks are named lsp/<change>/<input>. Inputs: `registry`, the embedded document, and
// `x10mb`, its entries repeated in the document layout until the text holds 10 MB (built in memory
// at start). Changes: `incremental`, one character of the first line replaced by itself (what an
// editor sends for a keystroke; the server judges the whole text again), and `full`, the whole
// text sent again. Targets: 5 ms on `registry`, 300 ms on `x10mb`.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "json/writer.hpp"
#include "services/registry_document.hpp"

extern char** environ;

namespace {

// The embedded document's entries repeated in the document layout until it holds `bytes` bytes.
std::string repeated_to(std::string_view document, std::size_t bytes) {
    const std::size_t first = document.find('\n') + 1;
    const std::size_t last = document.rfind("\n]");
    const std::string_view entries = document.substr(first, last - first);
    std::string text = "[\n";
    text += entries;
    while (text.size() < bytes) (text += ",\n") += entries;
    return text + "\n]\n";
}

// `registry_tool lsp` on two pipes, initialized.
class ServerProcess {
public:
    ServerProcess() {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char program[] = ADMIN_CLI_REGISTRY_TOOL;
        char subcommand[] = "lsp";
        char* argv[] = {program, subcommand, nullptr};
        if (posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0)
            throw std::runtime_error("cannot start " ADMIN_CLI_REGISTRY_TOOL);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        to_ = fdopen(in[1], "w");
        from_ = fdopen(out[0], "r");
        send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})");
        (void)receive();
        send(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
    }
    ~ServerProcess() {
        send(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
        while (receive().find(R"("id":2)") == std::string::npos) {
        }
        send(R"({"jsonrpc":"2.0","method":"exit"})");
        std::fclose(to_);
        std::fclose(from_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

    void send(std::string_view body) {
        std::fprintf(to_, "Content-Length: %zu\r\n\r\n", body.size());
        std::fwrite(body.data(), 1, body.size(), to_);
        std::fflush(to_);
    }
    // The next message's body.
    std::string receive() {
        std::size_t length = 0;
        char line[256];
        while (std::fgets(line, sizeof line, from_) != nullptr && line[0] != '\r') {
            std::sscanf(line, "Content-Length: %zu", &length);
        }
        std::string body(length, '\0');
        if (std::fread(body.data(), 1, length, from_) != length) throw std::runtime_error("the server ended");
        return body;
    }
    // Reads messages until the diagnostics of `version` come.
    void await_diagnostics(long version) {
        const std::string mark = "\"version\":" + std::to_string(version) + ",";
        for (;;) {
            const std::string body = receive();
            if (body.find("publishDiagnostics") != std::string::npos && body.find(mark) != std::string::npos) return;
        }
    }

private:
    pid_t pid_ = 0;
    std::FILE* to_ = nullptr;
    std::FILE* from_ = nullptr;
};

constexpr std::string_view kUri = "file:///bench/registry.json";

std::string did_open(const std::string& text) {
    std::string body = R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")";
    body += kUri;
    body += R"(","languageId":"json","version":1,"text":)";
    admin_cli::json::append_quoted(body, text);
    return body + "}}}";
}

std::string did_change(long version, const std::string* whole_text) {
    std::string body = R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")";
    body += kUri;
    body += R"(","version":)" + std::to_string(version) + R"(},"contentChanges":[)";
    if (whole_text != nullptr) {
        body += R"({"text":)";
        admin_cli::json::append_quoted(body, *whole_text);
        body += "}";
    } else {
        body += R"({"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":1}},"text":"["})";
    }
    return body + "]}}";
}

void bench_change(benchmark::State& state, const std::string* text, bool full) {
    ServerProcess server;
    server.send(did_open(*text));
    server.await_diagnostics(1);
    long version = 1;
    // The message is made before the clock runs: the client's own work is not the server's.
    for (auto _ : state) {
        state.PauseTiming();
        const std::string change = did_change(++version, full ? text : nullptr);
        state.ResumeTiming();
        server.send(change);
        server.await_diagnostics(version);
    }
    state.SetLabel(std::to_string(text->size()) + " bytes");
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    static const std::string registry(admin_cli::services::restaurant::registry_document());
    static const std::string large = repeated_to(registry, 10'000'000);
    for (const auto& [name, text] : {std::pair{"registry", &registry}, std::pair{"x10mb", &large}}) {
        for (const bool full : {false, true}) {
            benchmark::RegisterBenchmark(("lsp/" + std::string(full ? "full/" : "incremental/") + name).c_str(),
                                         bench_change, text, full)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
