// The documents of the session: opened, changed (whole or by ranges), saved and closed, each
// judged as `check` judges a file and its findings published as diagnostics on every change.
#include <string>

#include "lsp/diagnostics.hpp"
#include "lsp/session.hpp"

namespace admin_cli::lsp {

namespace {

// Judges `document`'s text anew and publishes its diagnostics.
void judge_and_publish(const Context& context, OpenDocument& document) {
    Session& session = context.session;
    document.lines.emplace(document.text, session.encoding);
    document.judged = document::judge_document(document.uri, document.text, session.options.roster);
    context.send(notification("textDocument/publishDiagnostics", [&](json::ObjectWriter& envelope) {
        auto params = envelope.object("params", json::Layout::kCompact);
        write_diagnostics(params, document.uri, document.version, document.judged.findings, *document.lines,
                          session.options.info.information_uri);
    }));
}

// Applies one of didChange's `contentChanges` to `document`: a range and its new text, or the
// whole text. A change without text is passed over.
void apply_change(OpenDocument& document, const Value& change, Encoding encoding) {
    const Value* range = member(&change, "range");
    const auto start = position_member(range, "start");
    const auto end = position_member(range, "end");
    if (!start || !end) {
        // Decoded into the text's own storage: a whole text sent again takes no new memory.
        if (const Value* text = string_value(&change, "text")) text->decode(document.text);
        return;
    }
    const auto text = string_member(&change, "text");
    if (!text) return;
    const LineIndex lines(document.text, encoding);
    const std::size_t from = lines.offset(*start);
    const std::size_t to = std::max(from, lines.offset(*end));
    document.text.replace(from, to - from, *text);
}

std::int64_t version_of(const Value* text_document) {
    const auto version = number_member(text_document, "version");
    return version ? static_cast<std::int64_t>(*version) : 0;
}

}  // namespace

void did_open(const Context& context) {
    const Value* text_document = member(context.message.params, "textDocument");
    const auto uri = string_member(text_document, "uri");
    const Value* text = string_value(text_document, "text");
    if (!uri || text == nullptr) return;
    auto& slot = context.session.documents[*uri];
    slot = std::make_unique<OpenDocument>();
    slot->uri = *uri;
    text->decode(slot->text);
    slot->version = version_of(text_document);
    judge_and_publish(context, *slot);
}

void did_change(const Context& context) {
    OpenDocument* document = context.document();
    if (document == nullptr) return;
    const Value* changes = member(context.message.params, "contentChanges");
    if (changes == nullptr || changes->kind != json::Kind::kArray) return;
    // The findings view the old text; they are made anew below, before anything reads them.
    for (const Value& change : changes->elements) apply_change(*document, change, context.session.encoding);
    document->version = version_of(member(context.message.params, "textDocument"));
    judge_and_publish(context, *document);
}

void did_close(const Context& context) {
    const OpenDocument* document = context.document();
    if (document == nullptr) return;
    const std::string uri = document->uri;
    context.session.documents.erase(uri);
    context.send(notification("textDocument/publishDiagnostics", [&](json::ObjectWriter& envelope) {
        auto params = envelope.object("params", json::Layout::kCompact);
        params.member("uri", uri);
        auto none = params.array("diagnostics", json::Layout::kCompact);
    }));
}

void did_save(const Context& context) {
    // The text is the one the changes gave; a client that sends it along anyway is believed.
    OpenDocument* document = context.document();
    const auto text = string_member(context.message.params, "text");
    if (document == nullptr || !text || *text == document->text) return;
    document->text = *text;
    judge_and_publish(context, *document);
}

}  // namespace admin_cli::lsp
