// The language server driven in-process, message by message: negotiation, positions in every
// encoding on a line of non-ASCII text, diagnostics, formatting, code actions, hover, outline and
// the answers to what a client should not send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/entries.hpp"
#include "document/fixes.hpp"
#include "document/format.hpp"
#include "json/writer.hpp"
#include "lsp/positions.hpp"
#include "lsp/protocol.hpp"
#include "lsp/server.hpp"
#include "support.hpp"

namespace {

using admin_cli::document::Node;
using admin_cli::lsp::Encoding;
using admin_cli::lsp::LineIndex;
using admin_cli::lsp::Position;

// Every message names the document by this URI, and with_action looks up an action's edits under
// it as the key inside "changes".
constexpr std::string_view kUri = "file:///work/registry.json";
// Handed to the server as its information URI; each diagnostic's codeDescription href is this
// followed by "#rule-" and the rule code, as the test of changes checks with "#rule-failed-check".
constexpr std::string_view kInformationUri = "https://example.invalid/admin_cli";

// The fixture with its faults: failed checks and roster rules about no one entry, a line ending in
// a space, a name with two spaces, and a compact entry on a line that holds `é`, `ü`, `ß` and an
// emoji before its address, which is in none of the address forms.
std::string faulty_text() {
    // Read again on each call, so every test gets its own copy and can edit it freely.
    return admin_cli::testing::read_file(admin_cli::testing::kSourceDir + "/tests/fixtures/lsp/faulty.json");
}

// Throws instead of returning an empty node, so a message that is not JSON stops the test with the
// offending body in the error.
Node parsed(std::string_view body) {
    auto value = admin_cli::document::read_value(body);
    if (!value.ok()) throw std::runtime_error("the server sent no JSON: " + std::string(body));
    return std::move(value.value());
}

// The member `key` of object `node` in what the server sent, or nullptr.
const Node* member(const Node* node, std::string_view key) {
    // A null or non-object node gives nullptr here, so a chain of lookups through a missing or
    // wrongly typed member ends in nullptr and never dereferences it.
    if (node == nullptr || node->kind != Node::Kind::kObject) return nullptr;
    return admin_cli::document::value_at(node, key, 0);
}
// Applies the keys in order; once one is missing, every later step receives nullptr and passes it
// on. For example, {"params", "diagnostics"} on a publication gives params.diagnostics, and on an
// error answer gives nullptr.
const Node* member(const Node* node, std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) node = member(node, key);
    return node;
}

// The sentinels "(absent)" and -1 let a missing member show up as a failed comparison with a
// readable value, not as a crash; a number is truncated to long long.
std::string text_of(const Node* node) { return node == nullptr ? "(absent)" : node->text; }
long long number_of(const Node* node) { return node == nullptr ? -1 : static_cast<long long>(node->number); }

// A client in the same process: messages go in as JSON texts, what the server sends is kept.
class Client {
public:
    // The server's name "registry_tool", version "9.9.9" and information URI are what the tests of
    // negotiation and diagnostics expect back, and the fixture roster drives the roster findings.
    Client() : server_({{"registry_tool", "9.9.9", kInformationUri}, admin_cli::testing::fixture_roster()}) {}

    // Sends `body` and returns what the server sent in answer, parsed.
    std::vector<Node> send(const std::string& body) {
        // The server may call the callback any number of times for one message: none for most
        // notifications, one for an answer, one per publication. Each message is parsed as it
        // arrives, so a non-JSON one throws out of handle.
        std::vector<Node> sent;
        server_.handle(body, [&](std::string_view message) { sent.push_back(parsed(message)); });
        return sent;
    }
    // The request is built by concatenation: `params` must already be JSON text and `method` goes
    // in unescaped, which holds for every method these tests use.
    std::vector<Node> request(int id, std::string_view method, const std::string& params) {
        return send(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + std::string(method) +
                    R"(","params":)" + params + "}");
    }
    // With no id the server owes no answer, so the result is empty unless the notification
    // triggers a publication of diagnostics.
    std::vector<Node> notify(std::string_view method, const std::string& params) {
        return send(R"({"jsonrpc":"2.0","method":")" + std::string(method) + R"(","params":)" + params + "}");
    }
    // The one answer to a request: its result or error member.
    Node answer(int id, std::string_view method, const std::string& params) {
        // Anything other than exactly one message, such as a publication sent alongside the
        // answer, throws, so each test can rely on reading `result` or `error` from the one node.
        std::vector<Node> sent = request(id, method, params);
        if (sent.size() != 1) throw std::runtime_error("not one answer to " + std::string(method));
        return std::move(sent.front());
    }
    // Without offered encodings the "general" member is left out entirely and capabilities is
    // `{}`, which the negotiation test expects to give utf-16. The `initialized` notification
    // follows at once, so later requests meet a running server.
    Node initialize(const std::string& encodings = "") {
        const std::string general = encodings.empty() ? "" : R"("general":{"positionEncodings":)" + encodings + "}";
        Node answer = this->answer(1, "initialize", R"({"capabilities":{)" + general + "}}");
        notify("initialized", "{}");
        return answer;
    }
    // Opens the document `text` and returns the diagnostics published for it.
    Node open(const std::string& text) {
        // The text is escaped with json::quote and always sent as version 1; opening the same URI
        // again replaces the document, as the formatting test relies on.
        return only_publication(notify("textDocument/didOpen", R"({"textDocument":{"uri":")" + std::string(kUri) +
                                                                   R"(","languageId":"json","version":1,"text":)" +
                                                                   admin_cli::json::quote(text) + "}}"));
    }
    // Static so that it can take the result of notify directly; it throws unless exactly one
    // publishDiagnostics came back, so an empty or extra message fails the test.
    static Node only_publication(std::vector<Node> sent) {
        if (sent.size() != 1 || text_of(member(&sent[0], "method")) != "textDocument/publishDiagnostics")
            throw std::runtime_error("not one publication of diagnostics");
        return std::move(sent[0]);
    }
    admin_cli::lsp::Server& server() { return server_; }

private:
    admin_cli::lsp::Server server_;
};

// The textDocument parameter alone, used for formatting, outline and close requests.
std::string document_param() { return R"({"textDocument":{"uri":")" + std::string(kUri) + R"("}})"; }

// A range that starts and ends on the same line, from character `from` to `to`, in whatever
// encoding the session negotiated.
std::string range_json(std::size_t line, std::size_t from, std::size_t to) {
    return R"({"start":{"line":)" + std::to_string(line) + R"(,"character":)" + std::to_string(from) +
           R"(},"end":{"line":)" + std::to_string(line) + R"(,"character":)" + std::to_string(to) + "}}";
}

// A range as "L:C-L:C".
std::string shown_range(const Node* range) {
    // A missing start or end prints its parts as -1, so an absent range shows as "-1:-1--1:-1" in
    // a failed comparison.
    const auto place = [&](std::string_view key) {
        const Node* at = member(range, key);
        return std::to_string(number_of(member(at, "line"))) + ":" + std::to_string(number_of(member(at, "character")));
    };
    return place("start") + "-" + place("end");
}

// Each diagnostic of a publication as "code severity range".
std::vector<std::string> diagnostics_of(const Node& publication) {
    // Each entry is "code severity L:C-L:C"; severity 1 is an error and 2 a warning in the
    // protocol.
    std::vector<std::string> shown;
    const Node* list = member(&publication, {"params", "diagnostics"});
    // A publication without a diagnostics array gives one marker string, so equality and
    // membership checks fail visibly instead of passing on an empty list.
    if (list == nullptr) return {"(no diagnostics member)"};
    for (const Node& diagnostic : list->elements) {
        shown.push_back(text_of(member(&diagnostic, "code")) + " " +
                        std::to_string(number_of(member(&diagnostic, "severity"))) + " " +
                        shown_range(member(&diagnostic, "range")));
    }
    return shown;
}

// `text` with the TextEdits of `edits` (an array, applied from the last to the first) made.
std::string edited(std::string text, const Node& edits, Encoding encoding) {
    // All offsets are taken first, against the unedited text; the edits are then made from the
    // last to the first, so an earlier edit's offsets stay valid. This relies on the server
    // sending its edits in document order without overlaps.
    std::vector<std::pair<std::size_t, std::size_t>> places;
    for (const Node& edit : edits.elements) {
        // Built inside the loop, but the text does not change until the next loop, so every
        // position converts against the original text in the negotiated encoding.
        const LineIndex lines(text, encoding);
        const Node* range = member(&edit, "range");
        const auto at = [&](std::string_view key) {
            const Node* place = member(range, key);
            return lines.offset(Position{static_cast<std::size_t>(number_of(member(place, "line"))),
                                         static_cast<std::size_t>(number_of(member(place, "character")))});
        };
        places.emplace_back(at("start"), at("end"));
    }
    // Counts i down from size-1 to 0 and runs no times for an empty array.
    for (std::size_t i = edits.elements.size(); i-- > 0;) {
        text.replace(places[i].first, places[i].second - places[i].first,
                     text_of(member(&edits.elements[i], "newText")));
    }
    return text;
}

TEST(LspServer, NegotiatesThePositionEncodingByTheClientsPreference) {
    struct Case {
        std::string offered;
        std::string chosen;
    };
    // The first offered name the server knows wins; unknown names and non-strings are skipped;
    // with none left, or nothing offered, utf-16 is chosen. For example,
    // ["latin-1",7,"utf-16","utf-8"] gives utf-16, though utf-8 is also known.
    const Case cases[] = {
        {"", "utf-16"},
        {R"([])", "utf-16"},
        {R"(["utf-32","utf-8"])", "utf-32"},
        {R"(["utf-8","utf-16"])", "utf-8"},
        {R"(["latin-1",7,"utf-16","utf-8"])", "utf-16"},
        {R"(["latin-1"])", "utf-16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        Client client;
        const Node answer = client.initialize(c.offered);
        const Node* result = member(&answer, "result");
        EXPECT_EQ(text_of(member(result, {"capabilities", "positionEncoding"})), c.chosen);
        EXPECT_EQ(text_of(member(result, {"serverInfo", "name"})), "registry_tool");
        EXPECT_EQ(text_of(member(result, {"serverInfo", "version"})), "9.9.9");
        // Sync kind 2 is the protocol's incremental sync, which is why the change test can send a
        // range edit instead of the whole text.
        EXPECT_EQ(number_of(member(result, {"capabilities", "textDocumentSync", "change"})), 2);
        EXPECT_NE(member(result, {"capabilities", "textDocumentSync", "save"}), nullptr);
    }
}

TEST(LspServer, PlacesDiagnosticsInTheNegotiatedEncoding) {
    // The address of line 24 (0-based 23) stands after `é`, `ü`, `ß` (two bytes each) and an emoji
    // (four bytes, two UTF-16 units); everything else is ASCII.
    const std::vector<std::string> common = {
        "failed-check 1 0:0-0:1",  // about no one entry: the first line
        "layout 1 7:0-7:46",
        "roster 1 0:0-0:1",
    };
    struct Case {
        std::string encoding;
        std::string address;
        std::string name;  // "Grüße  Straße" in quotes: `ü` and two `ß` of two bytes each
    };
    // The address starts at byte 38. `é`, `ü` and `ß` lose one column each outside UTF-8 and the
    // emoji loses two in UTF-16 (four bytes, two units) or three in UTF-32: 38-3-2 = 33 and 38-3-3
    // = 32. The quoted name spans 18 bytes but 15 characters, so it ends at 28 in UTF-8 and at 25
    // in both other encodings.
    for (const Case& c : {Case{"utf-8", "23:38-23:48", "2:10-2:28"}, Case{"utf-16", "23:33-23:43", "2:10-2:25"},
                          Case{"utf-32", "23:32-23:42", "2:10-2:25"}}) {
        SCOPED_TRACE(c.encoding);
        Client client;
        client.initialize(R"([")" + c.encoding + R"("])");
        const std::vector<std::string> shown = diagnostics_of(client.open(faulty_text()));
        // These findings sit on ASCII text, so their columns are the same in every encoding;
        // membership is checked, not order.
        for (const std::string& expected : common)
            EXPECT_NE(std::find(shown.begin(), shown.end(), expected), shown.end()) << expected;
        EXPECT_NE(std::find(shown.begin(), shown.end(), "address 1 " + c.address), shown.end())
            << ::testing::PrintToString(shown);
        EXPECT_NE(std::find(shown.begin(), shown.end(), "name-spaces 2 " + c.name), shown.end());
    }
}

TEST(LspServer, DiagnosticsFollowChangesAndCloseClears) {
    Client client;
    client.initialize();
    const Node opened = client.open(faulty_text());
    // .at(0) throws if the publication is empty, which the fixture's faults rule out.
    const Node& first = member(&opened, {"params", "diagnostics"})->elements.at(0);
    EXPECT_EQ(text_of(member(&first, "source")), "registry_tool");
    EXPECT_EQ(text_of(member(&first, {"codeDescription", "href"})),
              std::string(kInformationUri) + "#rule-failed-check");
    EXPECT_EQ(number_of(member(&opened, {"params", "version"})), 1);

    // Line 7 (0-based) ends in ", " and a space: the incremental change takes the space away, and
    // the line's layout fault (a compact day in an expanded entry) now ends a character earlier.
    const auto has = [](const Node& publication, const std::string& shown) {
        const std::vector<std::string> all = diagnostics_of(publication);
        return std::find(all.begin(), all.end(), shown) != all.end();
    };
    EXPECT_TRUE(has(opened, "layout 1 7:0-7:46"));
    const Node changed = Client::only_publication(
        client.notify("textDocument/didChange", R"({"textDocument":{"uri":")" + std::string(kUri) +
                                                    R"(","version":2},"contentChanges":[{"range":)" +
                                                    range_json(7, 45, 46) + R"(,"text":""}]})"));
    EXPECT_TRUE(has(changed, "layout 1 7:0-7:45")) << ::testing::PrintToString(diagnostics_of(changed));
    EXPECT_EQ(number_of(member(&changed, {"params", "version"})), 2);

    // A whole new text that does not decode: one diagnostic, at the read error.
    const Node broken = Client::only_publication(client.notify(
        "textDocument/didChange", R"({"textDocument":{"uri":")" + std::string(kUri) +
                                      R"(","version":3},"contentChanges":[{"text":"[\n\t{\"name\": 1}\n]\n"}]})"));
    // The second line (0-based 1) is a tab, `{"name": ` and then `1` at character 10, so the range
    // 10-11 covers the number where a string is required.
    EXPECT_EQ(diagnostics_of(broken), std::vector<std::string>{"read-error 1 1:10-1:11"});

    // Closing publishes an empty list for the URI, which clears the editor's view; the server then
    // forgets the document, so the later formatting request gets -32602.
    const Node closed = Client::only_publication(client.notify("textDocument/didClose", document_param()));
    EXPECT_EQ(text_of(member(&closed, {"params", "uri"})), kUri);
    EXPECT_TRUE(member(&closed, {"params", "diagnostics"})->elements.empty());
    const Node after = client.answer(9, "textDocument/formatting", document_param());
    // `written` is the number's text as sent, compared without converting to a number.
    EXPECT_EQ(member(&after, {"error", "code"})->written, "-32602") << "a closed document is no longer known";
}

TEST(LspServer, FormattingGivesTheLayoutOrNothingOrTheReadError) {
    // In both encodings the returned TextEdits, applied by `edited`, must turn the text into
    // exactly what format_document gives; a text already in its layout gets an empty edit array.
    for (const Encoding encoding : {Encoding::kUtf8, Encoding::kUtf16}) {
        Client client;
        client.initialize(R"([")" + std::string(admin_cli::lsp::encoding_name(encoding)) + R"("])");
        const std::string text = faulty_text();
        client.open(text);
        const Node answer = client.answer(2, "textDocument/formatting", document_param());
        const auto formatted = admin_cli::document::format_document(text);
        ASSERT_TRUE(formatted.ok());
        ASSERT_NE(member(&answer, "result"), nullptr);
        EXPECT_EQ(edited(text, *member(&answer, "result"), encoding), formatted.value());

        client.open(formatted.value());
        const Node in_layout = client.answer(3, "textDocument/formatting", document_param());
        EXPECT_TRUE(member(&in_layout, "result")->elements.empty());
    }
    Client client;
    client.initialize();
    client.open("[\n\t{\"name\": 1}\n]\n");
    // A document that does not read is not formatted: the answer is an error with code -32803, the
    // protocol's failed request, with a message giving the read error's place 1-based, the same
    // spot as the read-error diagnostic 1:10.
    const Node refused = client.answer(4, "textDocument/formatting", document_param());
    EXPECT_EQ(number_of(member(&refused, "id")), 4);
    EXPECT_EQ(member(&refused, {"error", "code"})->written, "-32803");
    EXPECT_NE(text_of(member(&refused, {"error", "message"})).find("at line 2 column 11"), std::string::npos)
        << text_of(member(&refused, {"error", "message"}));
}

// The code actions that a request for `range` on line `line` gets, the context's `only` as given.
std::vector<Node> code_actions(Client& client, std::size_t line, std::size_t from, std::size_t to,
                               const std::string& only = "") {
    // The diagnostics echoed back are in byte columns, as some clients send them: the server matches
    // by the range alone.
    const std::string context = R"({"diagnostics":[{"range":)" + range_json(line, 99, 120) +
                                R"(,"message":"echoed"}])" + (only.empty() ? "" : R"(,"only":)" + only) + "}";
    // Id 8 is used for every call; an error answer gives no `result`, and so an empty list of
    // actions.
    Node answer = client.answer(8, "textDocument/codeAction",
                                R"({"textDocument":{"uri":")" + std::string(kUri) + R"("},"range":)" +
                                    range_json(line, from, to) + R"(,"context":)" + context + "}");
    const Node* result = member(&answer, "result");
    return result == nullptr ? std::vector<Node>{} : result->elements;
}

// The action among `actions` of `kind` for rule `code` (any rule for ""), or nullptr.
const Node* action_of(const std::vector<Node>& actions, std::string_view kind, std::string_view code) {
    // Kind must match exactly; the rule code is compared only with the first diagnostic of an
    // action, and an empty code takes the first action of the kind.
    for (const Node& action : actions) {
        if (text_of(member(&action, "kind")) != kind) continue;
        const Node* diagnostics = member(&action, "diagnostics");
        if (code.empty() || (diagnostics != nullptr && !diagnostics->elements.empty() &&
                             text_of(member(&diagnostics->elements[0], "code")) == code))
            return &action;
    }
    return nullptr;
}

std::string with_action(const std::string& text, const Node* action, Encoding encoding) {
    // Missing edit, changes or URI members all fall through to nullptr, which throws here rather
    // than applying nothing.
    const Node* edits = member(member(member(action, "edit"), "changes"), kUri);
    if (edits == nullptr) throw std::runtime_error("an action without edits of the document");
    return edited(text, *edits, encoding);
}

TEST(LspServer, CodeActionsMendTheFindingsInTheRangeAndFixAllIsCheckFix) {
    const std::string text = faulty_text();
    for (const Encoding encoding : {Encoding::kUtf8, Encoding::kUtf16, Encoding::kUtf32}) {
        SCOPED_TRACE(std::string(admin_cli::lsp::encoding_name(encoding)));
        Client client;
        client.initialize(R"([")" + std::string(admin_cli::lsp::encoding_name(encoding)) + R"("])");
        client.open(text);

        const std::vector<Node> on_name = code_actions(client, 2, 12, 12);
        const Node* spaces = action_of(on_name, "quickfix", "name-spaces");
        ASSERT_NE(spaces, nullptr);
        // The spaces fix changes a value, so it must not be marked preferred, unlike the layout
        // fix below.
        EXPECT_FALSE(member(spaces, "isPreferred")->flag) << "trimming spaces changes a value: unsafe";
        EXPECT_NE(with_action(text, spaces, encoding).find("\"name\": \"Grüße Straße\","), std::string::npos);
        EXPECT_EQ(action_of(on_name, "quickfix", "address"), nullptr) << "the address stands on another line";

        // The compact entry's line holds `é`, `ü`, `ß` and an emoji before the roster's values.
        const std::vector<Node> on_emoji_line = code_actions(client, 23, 10, 11);
        // The roster quick fix must rewrite the compact entry's name in place, keeping the entry
        // on its one line.
        const Node* roster_name = action_of(on_emoji_line, "quickfix", "roster");
        ASSERT_NE(roster_name, nullptr);
        EXPECT_NE(with_action(text, roster_name, encoding).find("\t{\"name\":\"Zum Goldenen Hirsch\",\"address\""),
                  std::string::npos);

        const std::vector<Node> on_layout = code_actions(client, 7, 0, 46);
        const Node* layout = action_of(on_layout, "quickfix", "layout");
        ASSERT_NE(layout, nullptr);
        EXPECT_TRUE(member(layout, "isPreferred")->flag) << "the layout is a safe fix";

        const std::vector<Node> at_start = code_actions(client, 0, 0, 0);
        const Node* fix_all = action_of(at_start, "source.fixAll", "");
        ASSERT_NE(fix_all, nullptr);
        // Fix-all at the top of the document must give the same text as the check's own fix of the
        // whole document with the same roster.
        EXPECT_EQ(with_action(text, fix_all, encoding),
                  admin_cli::document::fix_document(kUri, text, admin_cli::testing::fixture_roster(), false).text);

        // With only ["quickfix"] the fix-all action is filtered out; with ["source"] it is the one
        // action left, because quick fixes are not of the source kind.
        EXPECT_EQ(action_of(code_actions(client, 0, 0, 0, R"(["quickfix"])"), "source.fixAll", ""), nullptr);
        const std::vector<Node> sources = code_actions(client, 2, 0, 30, R"(["source"])");
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_EQ(text_of(member(&sources[0], "kind")), "source.fixAll");
    }
}

TEST(LspServer, HoverShowsTheRestaurantsWeekOnAnyTokenOfItsEntry) {
    Client client;
    client.initialize();
    client.open(faulty_text());
    // Both positions lie within the first entry, one on its name and one deeper in; both must show
    // the same week and the range of the whole entry.
    for (const std::string position : {R"({"line":2,"character":12})", R"({"line":17,"character":30})"}) {
        SCOPED_TRACE(position);
        const Node answer =
            client.answer(5, "textDocument/hover",
                          R"({"textDocument":{"uri":")" + std::string(kUri) + R"("},"position":)" + position + "}");
        const Node* contents = member(&answer, {"result", "contents"});
        EXPECT_EQ(text_of(member(contents, "kind")), "markdown");
        const std::string value = text_of(member(contents, "value"));
        for (const std::string_view line :
             {"**Grüße  Straße**", "Mon closed\n", "Tue 11:00-14:30, 17:30-23:00\n", "Sun no entry\n",
              "`closed|11:00-14:30,17:30-23:00|unknown|unknown|unknown|unknown|unknown`"}) {
            EXPECT_NE(value.find(line), std::string::npos) << line << " in\n" << value;
        }
        EXPECT_EQ(shown_range(member(&answer, {"result", "range"})), "1:1-22:2");
    }
    const Node outside =
        client.answer(6, "textDocument/hover",
                      R"({"textDocument":{"uri":")" + std::string(kUri) + R"("},"position":{"line":0,"character":0}})");
    EXPECT_EQ(member(&outside, "result")->kind, Node::Kind::kNull);
}

TEST(LspServer, OutlineHasOneSymbolPerRestaurant) {
    Client client;
    client.initialize();
    client.open(faulty_text());
    const Node answer = client.answer(7, "textDocument/documentSymbol", document_param());
    std::vector<std::string> shown;
    // One symbol per restaurant; no encoding was offered, so ranges are in UTF-16 and the name's
    // selection range ends at 25, as in the diagnostics test.
    for (const Node& symbol : member(&answer, "result")->elements) {
        shown.push_back(text_of(member(&symbol, "name")) + " " + shown_range(member(&symbol, "range")) + " " +
                        shown_range(member(&symbol, "selectionRange")));
    }
    EXPECT_EQ(shown,
              (std::vector<std::string>{"Grüße  Straße 1:1-22:2 2:10-2:25", "Café Süß 🍕 23:1-23:127 23:9-23:22"}));
}

TEST(LspServer, AnswersWhatAClientShouldNotSend) {
    struct Case {
        std::string body;
        std::string answer;  // "id code", or "" for no answer
    };
    // Before initialization: a body that is not JSON gets -32700 and an invalid message gets
    // -32600, both with a null id; a valid request gets -32002 with its own id; a notification
    // gets no answer.
    const Case before[] = {
        {"{x", "null -32700"},
        {"", "null -32700"},
        {"[1]", "null -32600"},
        {R"({"jsonrpc":"2.0","id":{},"method":"shutdown"})", "null -32600"},
        {R"({"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":{}})", "3 -32002"},
        {R"({"jsonrpc":"2.0","id":"s","method":"shutdown"})", "s -32002"},
        {R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{}})", ""},
    };
    // While running: unknown methods, including `$/` requests, get -32601; ignorable notifications
    // and the client's own responses get nothing; an unknown document gets -32602; a second
    // initialize gets -32600; shutdown answers a null result, after which requests get -32600.
    const Case running[] = {
        {R"({"jsonrpc":"2.0","id":4,"method":"textDocument/rename","params":{}})", "4 -32601"},
        {R"({"jsonrpc":"2.0","id":5,"method":"$/something"})", "5 -32601"},
        {R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":4}})", ""},
        {R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{}})", ""},
        {R"({"jsonrpc":"2.0","id":6,"result":null})", ""},
        {R"({"jsonrpc":"2.0","id":7,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///none"},"position":{"line":0,"character":0}}})",
         "7 -32602"},
        {R"({"jsonrpc":"2.0","id":8,"method":"initialize","params":{}})", "8 -32600"},
        {R"({"jsonrpc":"2.0","id":9,"method":"shutdown"})", "9 null"},
        {R"({"jsonrpc":"2.0","id":10,"method":"textDocument/hover","params":{}})", "10 -32600"},
    };
    Client client;
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.body);
        const std::vector<Node> sent = client.send(c.body);
        if (c.answer.empty()) {
            EXPECT_TRUE(sent.empty());
            return;
        }
        ASSERT_EQ(sent.size(), 1u);
        const Node* id = member(&sent[0], "id");
        // A string id is shown as its text and any other id as written, so a null id shows as
        // "null" and 3 as "3".
        const std::string shown_id = id->kind == Node::Kind::kString ? id->text : id->written;
        const Node* code = member(&sent[0], {"error", "code"});
        EXPECT_EQ(shown_id + " " + (code == nullptr ? "null" : code->written), c.answer);
        if (code != nullptr) {
            EXPECT_FALSE(text_of(member(&sent[0], {"error", "message"})).empty());
        }
    };
    for (const Case& c : before) check(c);
    client.initialize();
    for (const Case& c : running) check(c);
    EXPECT_FALSE(client.server().ended());
    // `exit` gets no answer; after `shutdown` it ends the server with status 0.
    EXPECT_TRUE(client.notify("exit", "null").empty());
    EXPECT_TRUE(client.server().ended());
    EXPECT_EQ(client.server().exit_status(), 0);

    Client hasty;
    hasty.initialize();
    // The same `exit` without a prior `shutdown` ends the server too, but with status 1.
    hasty.notify("exit", "null");
    EXPECT_TRUE(hasty.server().ended());
    EXPECT_EQ(hasty.server().exit_status(), 1) << "`exit` without `shutdown`";
}

}  // namespace
