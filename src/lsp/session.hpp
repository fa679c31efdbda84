// The language server's state and its handlers, one per protocol method, each in the file of its
// kind: the session's life (server.cpp), the documents it holds (documents.cpp), the requests that
// change a document's text (editing.cpp) and those that read it (reading.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "document/judge.hpp"
#include "lsp/positions.hpp"
#include "lsp/protocol.hpp"
#include "lsp/server.hpp"

namespace admin_cli::lsp {

// A document the client has open: its text as of `version`, its line index and what `check`
// finds in it (both made anew with each change; they view `uri` and `text`).
struct OpenDocument {
    std::string uri;
    std::string text;
    std::int64_t version = 0;
    std::optional<LineIndex> lines;
    document::JudgedText judged;
};

struct Session {
    enum class State { kWaiting, kRunning, kShutDown, kExited };

    ServerOptions options;
    State state = State::kWaiting;
    bool shut_down = false;  // `shutdown` came: `exit` then ends with status 0
    Encoding encoding = Encoding::kUtf16;
    // Each document behind a pointer of its own, so that the views into it stay where they are.
    std::map<std::string, std::unique_ptr<OpenDocument>, std::less<>> documents;
};

// What a handler works with: the session, the message and where answers go.
struct Context {
    Session& session;
    const Message& message;
    const Send& send;

    // Answers the request with the result that `fill` writes as the member "result".
    void reply(const std::function<void(json::ObjectWriter&)>& fill) const;
    // Answers the request with an error.
    void fail(ErrorCode code, std::string_view text) const;
    // The open document that the parameters' `textDocument.uri` names; else answers InvalidParams
    // and gives nullptr.
    [[nodiscard]] OpenDocument* document() const;
};

using Handler = void (*)(const Context& context);

void did_open(const Context& context);
void did_change(const Context& context);
void did_close(const Context& context);
void did_save(const Context& context);
void formatting(const Context& context);
void code_action(const Context& context);
void hover(const Context& context);
void document_symbol(const Context& context);

// Writes `range` as the member `key` of `object`.
void write_range(json::ObjectWriter& object, std::string_view key, const Range& range);
// The position at parameters' member `key` ({"line", "character"}), or nothing.
std::optional<Position> position_member(const Value* params, std::string_view key);

}  // namespace admin_cli::lsp
