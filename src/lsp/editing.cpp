// The requests that change a document's text: formatting (the edits to `format`'s output) and code
// actions (each finding's fix, and every safe fix at once as `check --fix` makes them).
#include <string>

#include "document/fixes.hpp"
#include "document/format.hpp"
#include "lsp/diagnostics.hpp"
#include "lsp/edits.hpp"
#include "lsp/session.hpp"

namespace admin_cli::lsp {

namespace {

using json::Layout;

// The read error of a document that does not decode, as the failed requests name it.
std::string does_not_decode(const models::restaurant::ReadError& error) {
    return "the document does not decode: " + error.message + " at line " + std::to_string(error.span.line) +
           " column " + std::to_string(error.span.column);
}

// Whether a code action of `kind` is asked for: the request's `context.only` holds it or a kind it
// is a part of (`source` holds `source.fixAll`), or names none.
bool asked_for(const Value* params, std::string_view kind) {
    const Value* only = member(params, {"context", "only"});
    if (only == nullptr || only->kind != json::Kind::kArray) return true;
    for (const Value& asked : only->elements) {
        if (asked.kind != json::Kind::kString) continue;
        const std::string name = asked.text();
        if (kind == name || (kind.starts_with(name) && kind[name.size()] == '.')) return true;
    }
    return false;
}

// A workspace edit of `uri` as the member "edit" of `action`, its TextEdits written by `write`.
template <class Write>
void write_workspace_edit(json::ObjectWriter& action, std::string_view uri, Write write) {
    auto edit = action.object("edit", Layout::kCompact);
    auto changes = edit.object("changes", Layout::kCompact);
    auto edits = changes.array(uri, Layout::kCompact);
    write(edits);
}

void write_quickfix(json::ArrayWriter& actions, const OpenDocument& document, const document::Finding& finding,
                    std::string_view information_uri) {
    const bool safe = finding.fix->safety == document::FixSafety::kSafe;
    auto action = actions.object(Layout::kCompact);
    action
        .member("title", "fix `" + std::string(document::rule_id(finding.rule)) + "`" + (safe ? "" : " (unsafe)") +
                             ": " + finding.message)
        .member("kind", "quickfix");
    {
        auto diagnostics = action.array("diagnostics", Layout::kCompact);
        write_diagnostic(diagnostics, finding, *document.lines, information_uri);
    }
    action.member("isPreferred", safe);
    write_workspace_edit(action, document.uri,
                         [&](json::ArrayWriter& edits) { write_edits(edits, *finding.fix, *document.lines); });
}

// The quickfix of each finding with a fix whose span meets bytes `from` to `to`.
void write_quickfixes(json::ArrayWriter& actions, const OpenDocument& document, std::size_t from, std::size_t to,
                      std::string_view information_uri) {
    for (const document::Finding& finding : document.judged.findings.findings) {
        if (!finding.fix || finding.fix->edits.empty()) continue;
        if (finding.span.offset > to || from > finding.span.end_offset) continue;
        write_quickfix(actions, document, finding, information_uri);
    }
}

// The action that applies every safe fix, its edit giving what `check --fix` writes; none when
// that is the text as it stands.
void write_fix_all(json::ArrayWriter& actions, const Session& session, const OpenDocument& document) {
    if (document.judged.decoded.error) return;
    const document::FixResult fixed =
        document::fix_document(document.uri, document.text, session.options.roster, false);
    const auto change = text_change(document.text, fixed.text);
    if (!change) return;
    auto action = actions.object(Layout::kCompact);
    action.member("title", "fix every safe finding (`" + std::to_string(fixed.fixed) + "`)")
        .member("kind", "source.fixAll");
    write_workspace_edit(action, document.uri,
                         [&](json::ArrayWriter& edits) { write_edit(edits, *change, *document.lines); });
}

}  // namespace

void formatting(const Context& context) {
    const OpenDocument* document = context.document();
    if (document == nullptr) return;
    auto formatted = document::format_document(document->text);
    if (!formatted.ok()) {
        context.fail(ErrorCode::kRequestFailed, does_not_decode(formatted.error()));
        return;
    }
    const auto change = text_change(document->text, formatted.value());
    context.reply([&](json::ObjectWriter& envelope) {
        auto edits = envelope.array("result", Layout::kCompact);
        if (change) write_edit(edits, *change, *document->lines);
    });
}

void code_action(const Context& context) {
    const OpenDocument* document = context.document();
    if (document == nullptr) return;
    const Value* params = context.message.params;
    const auto start = position_member(member(params, "range"), "start");
    const auto end = position_member(member(params, "range"), "end");
    if (!start || !end) {
        context.fail(ErrorCode::kInvalidParams, "the parameters give no `range`");
        return;
    }
    const std::size_t from = document->lines->offset(*start);
    const std::size_t to = document->lines->offset(*end);
    const std::string_view information_uri = context.session.options.info.information_uri;
    context.reply([&](json::ObjectWriter& envelope) {
        auto actions = envelope.array("result", Layout::kCompact);
        if (asked_for(params, "quickfix")) write_quickfixes(actions, *document, from, to, information_uri);
        if (asked_for(params, "source.fixAll")) write_fix_all(actions, context.session, *document);
    });
}

}  // namespace admin_cli::lsp
