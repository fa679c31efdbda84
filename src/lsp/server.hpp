// The registry document's language server: one session with one client, fed message bodies one at
// a time, answering through a sink of message bodies; and the loop that runs a session over byte
// streams with the base protocol's framing.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>

#include "services/restaurant.hpp"

namespace admin_cli::lsp {

struct Session;

// Who the server is, as `initialize` and the diagnostics' links name it. The views must outlive
// the server.
struct ServerInfo {
    std::string_view name;
    std::string_view version;
    std::string_view information_uri;  // absolute; each rule's README entry is found under it
};

struct ServerOptions {
    ServerInfo info;
    services::restaurant::Roster roster;  // what documents are held against, as `check` does
};

// Where the server's messages go, one body at a time, in order.
using Send = std::function<void(std::string_view body)>;

// One session. Its life: requests before `initialize` are answered ServerNotInitialized and
// notifications dropped; after `shutdown`, requests are answered InvalidRequest; `exit` ends it.
class Server {
public:
    explicit Server(ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Handles one message body (any bytes: a body that is no JSON is answered ParseError), sending
    // every answer and notification it causes before it returns.
    void handle(std::string_view body, const Send& send);
    // Whether `exit` came.
    [[nodiscard]] bool ended() const;
    // The exit status of the session as it stands: 0 once `shutdown` came, 1 before.
    [[nodiscard]] int exit_status() const;

private:
    std::unique_ptr<Session> session_;
};

// Runs a session over `in` and `out` until `exit` or the end of input: bodies above `max_bytes`
// are skipped with a line on `errors`, and a malformed header or an input that ends inside a
// message ends the session with a line on `errors` and status 1. Only messages reach `out`.
// Returns the exit status: that of `exit`, or as exit_status() when the input ends between
// messages; 1 when `out` refuses a message.
int run_server(std::FILE* in, std::FILE* out, std::FILE* errors, std::size_t max_bytes, ServerOptions options);

}  // namespace admin_cli::lsp
