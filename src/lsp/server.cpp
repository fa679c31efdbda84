// The session's life (initialize, shutdown, exit), the table of methods that dispatch walks, and
// the loop that runs a session over byte streams.
#include "lsp/server.hpp"

#include <string>
#include <utility>

#include "lsp/session.hpp"
#include "lsp/transport.hpp"

namespace admin_cli::lsp {

namespace {

using json::Layout;

// The first encoding of the client's preference that the server speaks; UTF-16 when it names none.
Encoding negotiated_encoding(const Value* params) {
    // The client's `positionEncodings` list is walked in the client's order, and the first string
    // that encoding_named accepts wins. Entries that are not strings are skipped. When the member
    // is missing, is not an array, or holds no accepted name, the result falls through to UTF-16.
    const Value* offered = member(params, {"capabilities", "general", "positionEncodings"});
    if (offered != nullptr && offered->kind == json::Kind::kArray) {
        for (const Value& name : offered->elements) {
            if (name.kind != json::Kind::kString) continue;
            if (const auto encoding = encoding_named(name.text())) return *encoding;
        }
    }
    return Encoding::kUtf16;
}

void write_capabilities(json::ObjectWriter& result, Encoding encoding) {
    auto capabilities = result.object("capabilities", Layout::kCompact);
    capabilities.member("positionEncoding", encoding_name(encoding));
    {
        // Each nested writer lives in its own block, so `sync` and `save` end before
        // `documentFormattingProvider` is written as the next member of `capabilities`; the block
        // at `actions` does the same.
        auto sync = capabilities.object("textDocumentSync", Layout::kCompact);
        sync.member("openClose", true).member("change", 2);  // incremental
        auto save = sync.object("save", Layout::kCompact);
        save.member("includeText", false);
    }
    capabilities.member("documentFormattingProvider", true);
    {
        auto actions = capabilities.object("codeActionProvider", Layout::kCompact);
        auto kinds = actions.array("codeActionKinds", Layout::kCompact);
        kinds.element("quickfix").element("source.fixAll");
    }
    capabilities.member("hoverProvider", true).member("documentSymbolProvider", true);
}

void initialize(const Context& context) {
    Session& session = context.session;
    // A request that arrives after `shutdown` is refused earlier by dispatch_request, so only a
    // repeated `initialize` in the running state reaches this check. The state is left as it was.
    if (session.state != Session::State::kWaiting) {
        context.fail(ErrorCode::kInvalidRequest, "`initialize` came a second time");
        return;
    }
    // The encoding and the running state are set before the reply is written. The reply then names
    // the chosen encoding, and later requests pass dispatch_request's checks.
    session.encoding = negotiated_encoding(context.message.params);
    session.state = Session::State::kRunning;
    context.reply([&](json::ObjectWriter& envelope) {
        auto result = envelope.object("result", Layout::kCompact);
        write_capabilities(result, session.encoding);
        auto info = result.object("serverInfo", Layout::kCompact);
        info.member("name", session.options.info.name).member("version", session.options.info.version);
    });
}

// Only the running state reaches this handler, because dispatch_request refuses `shutdown` while
// waiting and after shutdown. The state refuses later requests. The separate flag survives `exit`,
// which overwrites the state, and makes exit_status 0.
void shutdown(const Context& context) {
    context.session.state = Session::State::kShutDown;
    context.session.shut_down = true;
    context.reply([](json::ObjectWriter& envelope) { envelope.member("result", nullptr); });
}

// `initialized` needs no action, but it has a row of its own so that it is not treated as unknown.
void ignore(const Context&) {}

// A row matches on both the name and whether the message is a request. A notification that carries
// a request's name therefore never reaches that request's handler.
struct Method {
    std::string_view name;
    bool request;  // a request (answered) or a notification
    Handler handle;
};

// method_named searches this table linearly, and each name appears only once. `exit` has no row
// because dispatch handles it before looking here.
constexpr Method kMethods[] = {
    {"initialize", true, initialize},
    {"initialized", false, ignore},
    {"shutdown", true, shutdown},
    {"textDocument/didOpen", false, did_open},
    {"textDocument/didChange", false, did_change},
    {"textDocument/didClose", false, did_close},
    {"textDocument/didSave", false, did_save},
    {"textDocument/formatting", true, formatting},
    {"textDocument/codeAction", true, code_action},
    {"textDocument/hover", true, hover},
    {"textDocument/documentSymbol", true, document_symbol},
};

const Method* method_named(std::string_view name, bool request) {
    for (const Method& method : kMethods) {
        if (method.name == name && method.request == request) return &method;
    }
    return nullptr;
}

// The checks run in this order. With `hover` before `initialize`, the answer is
// ServerNotInitialized. After `shutdown`, any request, a second `shutdown` included, gets
// InvalidRequest. An unknown name while running gets MethodNotFound.
void dispatch_request(const Context& context) {
    using State = Session::State;
    const std::string& name = context.message.method;
    const State state = context.session.state;
    if (state == State::kWaiting && name != "initialize") {
        context.fail(ErrorCode::kServerNotInitialized, "the server takes `" + name + "` only after `initialize`");
    } else if (state == State::kShutDown) {
        context.fail(ErrorCode::kInvalidRequest, "the server has shut down and takes no `" + name + "`");
    } else if (const Method* method = method_named(name, true)) {
        method->handle(context);
    } else {
        context.fail(ErrorCode::kMethodNotFound, "no method `" + name + "`");
    }
}

void dispatch(const Context& context) {
    Session& session = context.session;
    const Message& message = context.message;
    if (message.is_request()) return dispatch_request(context);
    if (!message.is_notification()) return;  // a response: the server asks nothing
    // `exit` is honoured in every state, even before `initialize`. If `shutdown` never came,
    // exit_status stays 1.
    if (message.method == "exit") {
        session.state = Session::State::kExited;
        return;
    }
    // Apart from `exit`, notifications that arrive while waiting or after shutdown are dropped
    // without any answer.
    if (session.state != Session::State::kRunning) return;
    // Unknown notifications, `$/` ones among them, are dropped as the protocol allows.
    if (const Method* method = method_named(message.method, false)) method->handle(context);
}

}  // namespace

void Context::reply(const std::function<void(json::ObjectWriter&)>& fill) const { send(response(*message.id, fill)); }

void Context::fail(ErrorCode code, std::string_view text) const { send(error_response(message.id, code, text)); }

// The uri is looked up among the open documents. When the uri is missing or the document is not
// open, a request gets InvalidParams, but a notification gets nothing because notifications are
// never answered. Either way nullptr tells the caller to stop.
OpenDocument* Context::document() const {
    const auto uri = string_member(member(message.params, "textDocument"), "uri");
    if (!uri) {
        if (message.is_request()) fail(ErrorCode::kInvalidParams, "the parameters name no `textDocument.uri`");
        return nullptr;
    }
    const auto found = session.documents.find(*uri);
    if (found != session.documents.end()) return found->second.get();
    if (message.is_request()) fail(ErrorCode::kInvalidParams, "the document `" + std::string(*uri) + "` is not open");
    return nullptr;
}

void write_range(json::ObjectWriter& object, std::string_view key, const Range& range) {
    auto written = object.object(key, Layout::kCompact);
    // `start` is written first and then `end`, each as a compact object holding `line` and then
    // `character`.
    for (const auto& [name, position] : {std::pair{"start", range.start}, std::pair{"end", range.end}}) {
        auto place = written.object(name, Layout::kCompact);
        place.member("line", position.line).member("character", position.character);
    }
}

std::optional<Position> position_member(const Value* params, std::string_view key) {
    const Value* position = member(params, key);
    const auto line = number_member(position, "line");
    const auto character = number_member(position, "character");
    // A position needs both numbers; if either is missing, the result is nothing.
    if (!line || !character) return std::nullopt;
    return Position{*line, *character};
}

Server::Server(ServerOptions options) : session_(std::make_unique<Session>()) { session_->options = options; }

// The destructor is defined here because Session is a complete type only in this file. A
// std::unique_ptr to an incomplete type can be destroyed only where the type is complete.
Server::~Server() = default;

void Server::handle(std::string_view body, const Send& send) {
    // After `exit`, every body is ignored and gets no answer.
    if (session_->state == Session::State::kExited) return;
    ReadMessage read = read_message(body);
    if (!read.message) {
        // A body that read_message cannot turn into a message is answered with the error code and
        // text it reports, under whatever id it gives.
        send(error_response(read.id, read.error, read.problem));
        return;
    }
    dispatch(Context{*session_, *read.message, send});
}

bool Server::ended() const { return session_->state == Session::State::kExited; }

// This reads the flag rather than the state, because `exit` replaces kShutDown with kExited.
int Server::exit_status() const { return session_->shut_down ? 0 : 1; }

int run_server(std::FILE* in, std::FILE* out, std::FILE* errors, std::size_t max_bytes, ServerOptions options) {
    Server server(options);
    MessageReader reader(in, max_bytes);
    bool refused = false;
    // `||` short-circuits, so after the first refused write no later body is written. The loop
    // then stops before reading again.
    const Send send = [&](std::string_view body) { refused = refused || !write_message(out, body); };
    std::string body;
    while (!server.ended() && !refused) {
        const FrameResult frame = reader.next(body);
        // When the input ends between messages, the result is the status exit_status gives at that
        // point.
        if (frame.frame == Frame::kEnd) break;
        if (frame.frame == Frame::kMalformed) {
            std::fprintf(errors, "error: %s; the session ends\n", frame.problem.c_str());
            // A malformed frame ends the session with status 1 even after `shutdown`.
            return 1;
        }
        if (frame.frame == Frame::kTooLarge) {
            std::fprintf(errors, "error: a message of `%zu` bytes is above the limit of `%zu` bytes; it is skipped\n",
                         frame.length, max_bytes);
            continue;
        }
        server.handle(body, send);
    }
    // A refused write outranks the session's own status.
    if (refused) {
        std::fprintf(errors, "error: cannot write standard output; the session ends\n");
        return 1;
    }
    return server.exit_status();
}

}  // namespace admin_cli::lsp
