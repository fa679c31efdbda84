// JSON-RPC 2.0 as the language server speaks it: an incoming message read into its method, id and
// parameters, the error codes, and the envelopes of responses and notifications, written with the
// project's JSON writer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "document/entries.hpp"
#include "json/writer.hpp"

namespace admin_cli::lsp {

// The error codes of JSON-RPC and of the protocol that the server answers with.
enum class ErrorCode : std::int32_t {
    kParseError = -32700,
    kInvalidRequest = -32600,
    kMethodNotFound = -32601,
    kInvalidParams = -32602,
    kInternalError = -32603,
    kServerNotInitialized = -32002,
    kRequestFailed = -32803,
};

// A request's id as the client wrote it: a number (its text) or a string (decoded).
struct RequestId {
    bool is_string = false;
    std::string text;
};

// One message from the client. A request has an id and a method, a notification a method alone, a
// response (to nothing the server asks: it is ignored) an id alone.
struct Message {
    document::Node root;                     // the whole message
    std::string method;                      // empty for a response
    std::optional<RequestId> id;             // absent for a notification
    const document::Node* params = nullptr;  // into root; nullptr when not given

    [[nodiscard]] bool is_request() const { return id.has_value() && !method.empty(); }
    [[nodiscard]] bool is_notification() const { return !id && !method.empty(); }
};

// What reading a body gave: the message, or the error to answer with (kParseError for a body that
// is no JSON, kInvalidRequest for JSON that is no message) and the id, when one could be read.
struct ReadMessage {
    std::optional<Message> message;
    ErrorCode error = ErrorCode::kParseError;
    std::string problem;
    std::optional<RequestId> id;
};

ReadMessage read_message(std::string_view body);

// The member `key` of object `node`, or nullptr (also when `node` is nullptr or no object).
const document::Node* member(const document::Node* node, std::string_view key);
// The member path `keys` of `node`, or nullptr where it breaks off.
const document::Node* member(const document::Node* node, std::initializer_list<std::string_view> keys);
// A string member's decoded text, or nothing.
std::optional<std::string_view> string_member(const document::Node* node, std::string_view key);
// A string member's decoded text moved out of `message`, whose tree holds `node` (what is left
// there is empty), or nothing: a document's text is taken, not copied.
std::optional<std::string> take_string(Message& message, const document::Node* node, std::string_view key);
// An unsigned integer member's value, or nothing.
std::optional<std::uint64_t> number_member(const document::Node* node, std::string_view key);

// A response to `id`: `fill` writes the member "result" (or "error") into the envelope.
std::string response(const RequestId& id, const std::function<void(json::ObjectWriter&)>& fill);
// An error response to `id` (null when it is not known).
std::string error_response(const std::optional<RequestId>& id, ErrorCode code, std::string_view message);
// A notification of `method`: `fill` writes the member "params".
std::string notification(std::string_view method, const std::function<void(json::ObjectWriter&)>& fill);

}  // namespace admin_cli::lsp
