// JSON-RPC 2.0 as the language server speaks it: an incoming message read into its method, id and
// parameters, the error codes, and the envelopes of responses and notifications, written with the
// project's JSON writer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"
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

struct Member;

// One value of a message, read from the message's body, which must outlive it. A string stays as
// written until it is asked for, so that a long text is decoded once, into where it is kept.
struct Value {
    json::Kind kind = json::Kind::kNull;
    json::StringToken string;      // kString: as written, validated
    std::string_view number_text;  // kNumber: as written
    std::uint64_t number = 0;      // kNumber: the value, when it is an unsigned integer
    bool flag = false;             // kBoolean
    std::vector<Member> members;   // kObject, in the order given, repeated keys included
    std::vector<Value> elements;   // kArray

    // Requires kString: its decoded text into `out`, replacing what `out` held (in its storage,
    // when that is large enough).
    void decode(std::string& out) const { json::Reader::decode(string, out); }
    // Requires kString: its decoded text.
    [[nodiscard]] std::string text() const {
        std::string out;
        decode(out);
        return out;
    }
};

struct Member {
    std::string key;  // decoded
    Value value;
};

// One message from the client. A request has an id and a method, a notification a method alone, a
// response (to nothing the server asks: it is ignored) an id alone.
struct Message {
    Value root;                     // the whole message
    std::string method;             // empty for a response
    std::optional<RequestId> id;    // absent for a notification
    const Value* params = nullptr;  // into root; nullptr when not given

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

// Reads the message in `body`, which must outlive what it gives.
ReadMessage read_message(std::string_view body);

// The member `key` of object `node` (the last one given), or nullptr (also when `node` is nullptr
// or no object).
const Value* member(const Value* node, std::string_view key);
// The member path `keys` of `node`, or nullptr where it breaks off.
const Value* member(const Value* node, std::initializer_list<std::string_view> keys);
// The member `key` of `node` when it is a string, or nullptr.
const Value* string_value(const Value* node, std::string_view key);
// A string member's decoded text, or nothing.
std::optional<std::string> string_member(const Value* node, std::string_view key);
// An unsigned integer member's value, or nothing.
std::optional<std::uint64_t> number_member(const Value* node, std::string_view key);

// A response to `id`: `fill` writes the member "result" (or "error") into the envelope.
std::string response(const RequestId& id, const std::function<void(json::ObjectWriter&)>& fill);
// An error response to `id` (null when it is not known).
std::string error_response(const std::optional<RequestId>& id, ErrorCode code, std::string_view message);
// A notification of `method`: `fill` writes the member "params".
std::string notification(std::string_view method, const std::function<void(json::ObjectWriter&)>& fill);

}  // namespace admin_cli::lsp
