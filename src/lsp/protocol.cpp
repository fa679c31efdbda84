// JSON-RPC messages: read with json::Reader into a tree of their values, and written with
// json::ObjectWriter.
#include "lsp/protocol.hpp"

#include <utility>

#include "json/reader.hpp"
#include "models/restaurant_json.hpp"

namespace admin_cli::lsp {

namespace {

// Reads a message's values: strings as validated tokens (decoded when asked for), numbers as
// written with their value, members in order.
class MessageTree {
public:
    explicit MessageTree(json::Reader& reader) : reader_(reader) {}

    // Peeks the next value's kind straight into `node.kind` and reads it by that kind; numbers
    // fall through past the switch. A number keeps its text as written, and `number` is set only
    // for an unsigned integer, so `-3` or `2.5` leave it 0. Any reader failure returns false with
    // `node` partly filled.
    bool value(Value& node) {
        if (!reader_.peek(node.kind)) return false;
        switch (node.kind) {
            case json::Kind::kObject: return object(node);
            case json::Kind::kArray: return array(node);
            case json::Kind::kString: return reader_.read_string_token(node.string);
            case json::Kind::kBoolean: return reader_.read_bool(node.flag);
            case json::Kind::kNull: return reader_.read_null();
            case json::Kind::kNumber: break;
        }
        json::Number number;
        if (!reader_.read_number(number)) return false;
        node.number_text = number.text;
        if (number.kind == json::NumberKind::kUnsigned) node.number = number.unsigned_value;
        return true;
    }

private:
    // Each element is appended before it is read, so a nested value is built in place.
    // `next_element` clearing `more` means the closing bracket was reached, which is success; the
    // call failing is a syntax error.
    bool array(Value& node) {
        if (!reader_.enter_array()) return false;
        bool more = false;
        for (bool first = true; reader_.next_element(first, more); first = false) {
            if (!more) return true;
            if (!value(node.elements.emplace_back())) return false;
        }
        return false;
    }

    // Keys are decoded as they come, and repeated keys are all kept in order, so lookups decide
    // which one counts. A colon must follow each key before its value.
    bool object(Value& node) {
        if (!reader_.enter_object()) return false;
        bool more = false;
        json::StringToken key;
        for (bool first = true; reader_.next_key(first, more, key); first = false) {
            if (!more) return true;
            Member& member = node.members.emplace_back();
            json::Reader::decode(key, member.key);
            if (!reader_.colon() || !value(member.value)) return false;
        }
        return false;
    }

    json::Reader& reader_;
};

// `body` as one JSON text read into its values, or the reader's syntax error.
models::restaurant::ReadResult<Value> read_tree(std::string_view body) {
    // The value must read and `finish` must also succeed; either failure gives the reader's error
    // with its byte offset in `body`.
    json::Reader reader(body);
    Value root;
    if (!MessageTree(reader).value(root) || !reader.finish()) {
        return models::restaurant::make_read_error(body, json::message(reader.error()), reader.error().offset);
    }
    return root;
}

// A numeric id keeps its written text, so `7` is echoed back as `7` and `1.0` as `1.0`, not
// reformatted. Null, boolean, object and array ids give nothing.
std::optional<RequestId> id_of(const Value* id) {
    if (id == nullptr) return std::nullopt;
    if (id->kind == json::Kind::kString) return RequestId{true, id->text()};
    if (id->kind == json::Kind::kNumber) return RequestId{false, std::string(id->number_text)};
    return std::nullopt;
}

// An unknown id is written as null. A numeric id goes out as `NumberText`, its text written
// unquoted.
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

// Every member is scanned and the last match wins, so in `{"a":1,"a":2}` key `a` gives 2.
const Value* member(const Value* node, std::string_view key) {
    if (node == nullptr || node->kind != json::Kind::kObject) return nullptr;
    const Value* found = nullptr;
    for (const Member& given : node->members) {
        if (given.key == key) found = &given.value;
    }
    return found;
}

// Once a step finds nothing, each later step gets nullptr and gives nullptr, so the path as a
// whole does too.
const Value* member(const Value* node, std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) node = member(node, key);
    return node;
}

const Value* string_value(const Value* node, std::string_view key) {
    const Value* value = member(node, key);
    return value != nullptr && value->kind == json::Kind::kString ? value : nullptr;
}

std::optional<std::string> string_member(const Value* node, std::string_view key) {
    const Value* value = string_value(node, key);
    if (value == nullptr) return std::nullopt;
    return value->text();
}

// Only text made of digits alone counts, so `-1`, `1.5` and `1e3` all give nothing even though
// they are numbers.
std::optional<std::uint64_t> number_member(const Value* node, std::string_view key) {
    const Value* value = member(node, key);
    if (value == nullptr || value->kind != json::Kind::kNumber ||
        value->number_text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return value->number;
}

// `read.error` stays kParseError until the body reads as JSON and is then kInvalidRequest for
// every later problem. The id is read before the other checks so that those errors can be answered
// to it; for a root that is no object, `member` gives nullptr and the id stays unknown.
ReadMessage read_message(std::string_view body) {
    ReadMessage read;
    auto value = read_tree(body);
    if (!value.ok()) {
        const auto& error = value.error();
        read.problem = "the message is no JSON: " + error.message + " at line `" + std::to_string(error.span.line) +
                       "` column `" + std::to_string(error.span.column) + "`";
        return read;
    }
    Message message;
    message.root = std::move(value.value());
    const Value* root = &message.root;
    read.error = ErrorCode::kInvalidRequest;
    read.id = id_of(member(root, "id"));
    if (root->kind != json::Kind::kObject) {
        read.problem = "the message is no JSON object";
        return read;
    }
    const Value* method = member(root, "method");
    if (method != nullptr && method->kind != json::Kind::kString) {
        read.problem = "the member `method` is no string";
        return read;
    }
    if (method != nullptr) method->decode(message.method);
    message.id = read.id;
    // An `id` that is present but neither a string nor a number, such as null or true, is rejected
    // here rather than being taken as a notification.
    if (member(root, "id") != nullptr && !message.id) {
        read.problem = "the member `id` is neither a number nor a string";
        return read;
    }
    if (message.method.empty() && !message.id) {
        read.problem = "the message has neither `method` nor `id`";
        return read;
    }
    read.message = std::move(message);
    // The values moved with the message; its parameters are found in their new place.
    read.message->params = member(&read.message->root, "params");
    return read;
}

// The inner block ends the envelope writer before `out` is returned, so whatever it writes when it
// ends is in the string.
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

// The code is written as its integer value, for example kInvalidParams as -32602, next to
// `message`.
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

// No id is written, which is what makes the message a notification rather than a request.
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
