// JSON-RPC messages: read with the document component's tree reader (json::Reader beneath), and
// written with json::ObjectWriter.
#include "lsp/protocol.hpp"

#include <utility>

namespace admin_cli::lsp {

namespace {

using document::Node;

std::optional<RequestId> id_of(const Node* id) {
    if (id == nullptr) return std::nullopt;
    if (id->kind == Node::Kind::kString) return RequestId{true, id->text};
    if (id->kind == Node::Kind::kNumber) return RequestId{false, id->written};
    return std::nullopt;
}

void write_id(json::ObjectWriter& envelope, const std::optional<RequestId>& id) {
    if (!id) {
        envelope.member("id", nullptr);
    } else if (id->is_string) {
        envelope.member("id", id->text);
    } else {
        envelope.member("id", json::NumberText{id->text});
    }
}

}  // namespace

const Node* member(const Node* node, std::string_view key) {
    if (node == nullptr || node->kind != Node::Kind::kObject) return nullptr;
    return document::value_at(node, key, 0);
}

const Node* member(const Node* node, std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) node = member(node, key);
    return node;
}

std::optional<std::string_view> string_member(const Node* node, std::string_view key) {
    const Node* value = member(node, key);
    if (value == nullptr || value->kind != Node::Kind::kString) return std::nullopt;
    return value->text;
}

std::optional<std::string> take_string(Message& message, const Node* node, std::string_view key) {
    const Node* value = member(node, key);
    if (value == nullptr || value->kind != Node::Kind::kString) return std::nullopt;
    // `node` lies in the message's own tree, which is not const: the value may be taken from it.
    (void)message;
    return std::move(const_cast<Node*>(value)->text);
}

std::optional<std::uint64_t> number_member(const Node* node, std::string_view key) {
    const Node* value = member(node, key);
    if (value == nullptr || value->kind != Node::Kind::kNumber ||
        value->written.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return value->number;
}

ReadMessage read_message(std::string_view body) {
    ReadMessage read;
    // A message's positions are not shown: byte offsets spare a long text's walk.
    auto value = document::read_value(body, document::Positions::kOffsets);
    if (!value.ok()) {
        const auto& error = value.error();
        read.problem = "the message is no JSON: " + error.message + " at line `" + std::to_string(error.span.line) +
                       "` column `" + std::to_string(error.span.column) + "`";
        return read;
    }
    Message message;
    message.root = std::move(value.value());
    const Node* root = &message.root;
    read.error = ErrorCode::kInvalidRequest;
    read.id = id_of(member(root, "id"));
    if (root->kind != Node::Kind::kObject) {
        read.problem = "the message is no JSON object";
        return read;
    }
    const Node* method = member(root, "method");
    if (method != nullptr && method->kind != Node::Kind::kString) {
        read.problem = "the member `method` is no string";
        return read;
    }
    if (method != nullptr) message.method = method->text;
    message.id = read.id;
    if (member(root, "id") != nullptr && !message.id) {
        read.problem = "the member `id` is neither a number nor a string";
        return read;
    }
    if (message.method.empty() && !message.id) {
        read.problem = "the message has neither `method` nor `id`";
        return read;
    }
    message.params = member(root, "params");
    read.message = std::move(message);
    // The tree moved with the message; its parameters are found again in their new place.
    read.message->params = member(&read.message->root, "params");
    return read;
}

std::string response(const RequestId& id, const std::function<void(json::ObjectWriter&)>& fill) {
    std::string out;
    {
        json::ObjectWriter envelope(out);
        envelope.member("jsonrpc", "2.0");
        write_id(envelope, id);
        fill(envelope);
    }
    return out;
}

std::string error_response(const std::optional<RequestId>& id, ErrorCode code, std::string_view message) {
    std::string out;
    {
        json::ObjectWriter envelope(out);
        envelope.member("jsonrpc", "2.0");
        write_id(envelope, id);
        auto error = envelope.object("error", json::Layout::kCompact);
        error.member("code", static_cast<std::int32_t>(code)).member("message", message);
    }
    return out;
}

std::string notification(std::string_view method, const std::function<void(json::ObjectWriter&)>& fill) {
    std::string out;
    {
        json::ObjectWriter envelope(out);
        envelope.member("jsonrpc", "2.0").member("method", method);
        fill(envelope);
    }
    return out;
}

}  // namespace admin_cli::lsp
