// The document layout: judging a registry document's lines against it, entry by entry, with the
// entries' tokens (keys and scalars, with their spans) from the entry reader's trees and the text
// between them (whitespace, line breaks, punctuation) from the document; and writing entries in it.
//
// The layout accepted, line by line (T is one tab, TT two, and so on; every line ends in "\n"):
//
//   document  = "[" entry* "]"                     each on lines of their own, nothing after "]"
//   entry     = expanded | compact                 all but the last end in ","
//   compact   = T object [","]                     one line, no whitespace outside strings
//   expanded  = T "{"
//               TT string ": " string [","]        "name", "address", "token", "email", "googlePlaceId"
//               TT string ": {"                    "schedule"
//                 TTT string ": {"                 one per day
//                   TTTT string ": " ("true" | "false") [","]          "closed"
//                   TTTT string ": []" [","]                           "rules" of a day without rules
//                   TTTT string ": [" ; rule* ; TTTT "]" [","]         "rules" of a day with rules
//                 TTT "}" [","]
//               TT "}" [","]
//               T "}" [","]
//   rule      = TTTTT "{" ; TTTTTT string ": " time [","] ... ; TTTTT "}" [","]
//   time      = "{ " string ": " integer (", " string ": " integer)* " }"
//
// Strings hold no escapes; integers are plain decimals without sign or
// leading zero. A comma ends every member and element but the last of its object or array. Which
// keys stand where, and in which order, is the business of the conventions' "blocks" rule.
//
// The writer writes the same layout: the expanded one for an entry that holds a "token" or a
// "googlePlaceId" member, the compact one for every other; in the expanded layout an object of
// scalars inside an array (a time) stands on one line, every other object and every non-empty
// array over several.
#include "document/layout.hpp"

#include <algorithm>
#include <utility>

#include "document/text.hpp"
#include "json/error.hpp"
#include "models/grammar.hpp"

namespace admin_cli::document {

using models::restaurant::DayField;
using models::restaurant::Field;
using models::restaurant::key_of;
using models::restaurant::RuleField;

namespace {

// ---------------------------------------------------------------------------------------------
// Judging

// A cursor over one line of the document (`base` the line's offset) that expects literal pieces
// of the layout between the tokens, and takes each token (key, string, number, boolean) from the
// entry's tree, by its span.
class Cursor {
public:
    Cursor(std::string_view line, std::size_t base) : line_(line), base_(base) {}

    [[nodiscard]] bool at_end() const { return at_ == line_.size(); }
    [[nodiscard]] bool peek(char c) const { return at_ < line_.size() && line_[at_] == c; }
    // The document offset of the cursor's position.
    [[nodiscard]] std::size_t offset() const { return base_ + at_; }

    bool literal(std::string_view piece) {
        if (!line_.substr(at_).starts_with(piece)) return false;
        at_ += piece.size();
        return true;
    }

    std::size_t tabs() {
        std::size_t count = 0;
        while (peek('\t')) ++at_, ++count;
        return count;
    }

    // A member's key, without escapes, standing at the cursor.
    bool key(const Member* member) {
        return member != nullptr && !has_escape(member->written_key) && token(member->key_span);
    }

    // A string without escapes.
    bool string(const Node& node) {
        return node.kind == Node::Kind::kString && !has_escape(node.written) && token(node.span);
    }

    // A plain decimal integer: no sign, no leading zero, no fraction or exponent, at most 19 digits.
    bool integer(const Node& node) {
        const std::string_view digits = node.written;
        const bool plain = node.kind == Node::Kind::kNumber && !digits.empty() && digits.size() <= 19 &&
                           !(digits.size() > 1 && digits.front() == '0') &&
                           std::all_of(digits.begin(), digits.end(), is_ascii_digit);
        return plain && token(node.span);
    }

    bool boolean(const Node& node) { return node.kind == Node::Kind::kBoolean && token(node.span); }

private:
    static bool has_escape(std::string_view written) { return written.find('\\') != std::string_view::npos; }

    // Moves past a token whose span starts at the cursor and ends on this line.
    bool token(const Span& span) {
        if (span.offset != base_ + at_ || span.end_offset > base_ + line_.size()) return false;
        at_ = span.end_offset - base_;
        return true;
    }

    std::string_view line_;
    std::size_t base_;
    std::size_t at_ = 0;
};

// Nodes that a tree lacks where the text holds something else: the cursor never matches them.
const Node kNoNode{};

const Member* member_of(const Node& object, std::size_t index) {
    return index < object.members.size() ? &object.members[index] : nullptr;
}
const Node& element_of(const Node& array, std::size_t index) {
    return index < array.elements.size() ? array.elements[index] : kNoNode;
}

}  // namespace

namespace {

enum class Whitespace { kSound, kIndentedWithASpace, kEndsInASpaceOrTab };

Whitespace whitespace_of(std::string_view line) {
    const std::size_t leading = line.find_first_not_of('\t');
    if (leading != std::string_view::npos && line[leading] == ' ') return Whitespace::kIndentedWithASpace;
    if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) return Whitespace::kEndsInASpaceOrTab;
    return Whitespace::kSound;
}

}  // namespace

struct LayoutJudge::LayoutError {
    std::size_t offset = 0;  // in the document
    std::string expected;
};

// The lines come from the line index without their line breaks, a carriage return before a line
// feed being part of the break: the encoding convention names such line ends once, and the layout
// is judged as if they were line feeds.
LayoutJudge::LayoutJudge(std::string_view text, FaultSink sink)
    : text_(text), sink_(std::move(sink)), lines_(text, json::LineIndex::Keep::kLast) {
    // The lines that hold a byte start before the text's end; the walk counts them as it goes.
    for (std::size_t number = 1; lines_.start(number) < text_.size(); count_ = number++) {
        const std::string_view line = lines_.text(number);
        if (line.starts_with("\t{")) ++entry_lines_;
        switch (whitespace_of(line)) {
            case Whitespace::kSound: break;
            case Whitespace::kIndentedWithASpace:
                emit(fault(number, "line " + ticked(number) + ": indented with a space"));
                break;
            case Whitespace::kEndsInASpaceOrTab:
                emit(fault(number, "line " + ticked(number) + ": ends in a space or tab"));
                break;
        }
    }
    if (count_ == 0) {
        emit(fault(0, "the document is empty"));
        closed_ = true;
        empty_ = true;
        return;
    }
    if (lines_.text(1) != "[") {
        emit(fault(1, "line `1`: expected the opening bracket `[` alone"));
        first_line_at_fault_ = true;
    }
    // The entries' lines follow the first line, whatever it holds.
    go_to(2);
}

json::LineIndex& LayoutJudge::every_line() {
    if (!every_line_) every_line_.emplace(text_);
    return *every_line_;
}

json::Locator& LayoutJudge::locator() {
    if (!locator_) locator_.emplace(every_line());
    return *locator_;
}

void LayoutJudge::go_to(std::size_t line) {
    line_ = line;
    start_ = lines_.start(line);
    current_ = lines_.text(line);
}

void LayoutJudge::advance() {
    previous_ = current_;
    go_to(line_ + 1);
}

LayoutFault LayoutJudge::fault(std::size_t line, std::string message) {
    return LayoutFault{every_line().span(line), std::move(message)};
}

void LayoutJudge::emit(LayoutFault fault) {
    if (sink_) {
        sink_(std::move(fault));
    } else {
        faults_.push_back(std::move(fault));
    }
}

bool LayoutJudge::noted(std::size_t line, std::string_view text) const {
    return whitespace_of(text) != Whitespace::kSound || (line == 1 && first_line_at_fault_);
}

void LayoutJudge::note(std::size_t line, std::string_view text, std::string message) {
    if (!noted(line, text)) emit(fault(line, std::move(message)));
}

void LayoutJudge::report(const LayoutError& error) {
    // The line is the current one, or the last when the document ended too soon.
    const json::Position at = locator().at(error.offset);
    note(at.line, every_line().text(at.line),
         "line " + ticked(at.line) + " column " + ticked(at.column) + ": expected " + error.expected);
}

void LayoutJudge::stray_line() {
    if (current_ == "]") {
        closed_ = true;
        closing_ = line_;
        return;
    }
    note(line_, current_, "line " + ticked(line_) + ": expected an entry or the closing bracket `]` alone");
    advance();
}

// The layout of one entry, as a state machine over its lines that takes its tokens from the tree.
class LayoutJudge::EntryJudge {
public:
    explicit EntryJudge(LayoutJudge& judge) : j_(judge) {}

    LayoutError error;

    // The body of an expanded entry whose opening brace stands on the line before the current
    // one; leaves the judge after the closing brace and tells whether that brace has a comma.
    bool expanded_body(const Node& object, bool& comma) { return object_body(2, Level::kEntry, object, comma); }

    // A compact entry from the cursor on; leaves the cursor after it.
    bool compact(Cursor& cursor, const Node& object) { return compact_value(cursor, object, 0); }

private:
    enum class Level { kEntry, kSchedule, kDay, kRule };

    Cursor here() const { return Cursor(j_.current_, j_.start_); }
    bool beyond_last_line() const { return j_.line_ > j_.count_; }

    static std::string_view member_name(Level level) {
        switch (level) {
            case Level::kEntry: return "an entry's key";
            case Level::kSchedule: return "a day key";
            case Level::kDay: return "a day's key";
            case Level::kRule: return "a rule's key";
        }
        return "a key";
    }

    // Fails with `expected` at `cursor` on the current line.
    bool fail(const Cursor& cursor, std::string expected) {
        error = {cursor.offset(), std::move(expected)};
        return false;
    }

    bool fail_at_end(std::string expected) {
        error = {j_.lines_.start(j_.count_), std::move(expected) + " before the end of the document"};
        return false;
    }

    // Expects exactly `depth` tabs at the start of the current line.
    bool indent(Cursor& cursor, std::size_t depth, std::string_view what) {
        const std::size_t found = cursor.tabs();
        if (found == depth) return true;
        error = {j_.start_, ticked(depth) + " tabs before " + std::string(what) + ", found " + ticked(found)};
        return false;
    }

    // Members at `depth` tabs, one or more lines each, up to the closing brace at depth - 1.
    bool object_body(std::size_t depth, Level level, const Node& object, bool& comma) {
        bool expect_member = true;  // after an opening brace or a member's comma
        bool first = true;
        for (std::size_t index = 0;; ++index) {
            if (beyond_last_line()) return fail_at_end("a closing brace");
            Cursor cursor = here();
            const std::size_t found = cursor.tabs();
            if (found == depth - 1 && cursor.literal("}")) {
                if (expect_member && !first) {
                    return fail(cursor, ticked(depth) + " tabs and " + std::string(member_name(level)) +
                                            " after the comma that ends line " + ticked(j_.line_ - 1));
                }
                comma = cursor.literal(",");
                if (!cursor.at_end()) return fail(cursor, "the end of the line after the closing brace");
                j_.advance();
                return true;
            }
            if (!expect_member) {
                return fail(here(), ticked(depth - 1) +
                                        " tabs and a closing brace after the member without a comma on line " +
                                        ticked(j_.line_ - 1));
            }
            Cursor member_cursor = here();
            if (!indent(member_cursor, depth, member_name(level))) return false;
            bool member_comma = false;
            if (!member_line(member_cursor, depth, level, member_of(object, index), member_comma)) return false;
            expect_member = member_comma;
            first = false;
        }
    }

    // One member that starts on the current line; leaves the judge after its last line.
    bool member_line(Cursor& cursor, std::size_t depth, Level level, const Member* member, bool& comma) {
        if (!cursor.key(member)) return fail(cursor, "a key as a string without escapes");
        if (!cursor.literal(": ")) return fail(cursor, "a colon and one space after the key");
        const Node& value = member->value;
        switch (level) {
            case Level::kEntry:
                if (cursor.peek('"')) {
                    if (!cursor.string(value)) return fail(cursor, "a string without escapes");
                    return end_of_scalar(cursor, comma);
                }
                if (cursor.literal("{") && cursor.at_end()) {
                    j_.advance();
                    return object_body(depth + 1, Level::kSchedule, value, comma);
                }
                return fail(cursor, "a string, or an opening brace that ends the line");
            case Level::kSchedule:
                if (cursor.literal("{") && cursor.at_end()) {
                    j_.advance();
                    return object_body(depth + 1, Level::kDay, value, comma);
                }
                return fail(cursor, "an opening brace that ends the line");
            case Level::kDay:
                if (cursor.boolean(value)) return end_of_scalar(cursor, comma);
                if (cursor.literal("[]")) return end_of_scalar(cursor, comma);
                if (cursor.literal("[") && cursor.at_end()) {
                    j_.advance();
                    return rules_body(depth + 1, value, comma);
                }
                return fail(cursor, "`true`, `false`, `[]`, or an opening bracket that ends the line");
            case Level::kRule:
                if (!inline_time(cursor, value)) return false;
                return end_of_scalar(cursor, comma);
        }
        return false;
    }

    // After a one-line value: an optional comma and the end of the line.
    bool end_of_scalar(Cursor& cursor, bool& comma) {
        comma = cursor.literal(",");
        if (!cursor.at_end()) return fail(cursor, "the end of the line after the value");
        j_.advance();
        return true;
    }

    // The elements of a rule list at `depth` tabs, each a multi-line object, up to the closing
    // bracket at depth - 1.
    bool rules_body(std::size_t depth, const Node& array, bool& comma) {
        for (std::size_t index = 0;; ++index) {
            if (beyond_last_line()) return fail_at_end("a rule");
            Cursor cursor = here();
            if (!indent(cursor, depth, "a rule's opening brace")) return false;
            if (!cursor.literal("{") || !cursor.at_end()) return fail(cursor, "an opening brace alone");
            j_.advance();
            bool element_comma = false;
            if (!object_body(depth + 1, Level::kRule, element_of(array, index), element_comma)) return false;
            if (element_comma) continue;
            if (beyond_last_line()) return fail_at_end("a closing bracket");
            Cursor close = here();
            if (!indent(close, depth - 1, "the closing bracket of the rules")) return false;
            if (!close.literal("]")) return fail(close, "a closing bracket after the rule without a comma");
            comma = close.literal(",");
            if (!close.at_end()) return fail(close, "the end of the line after the closing bracket");
            j_.advance();
            return true;
        }
    }

    // "{ "key": 9, "key": 30 }" on one line.
    bool inline_time(Cursor& cursor, const Node& object) {
        if (!cursor.literal("{ ")) return fail(cursor, "a time written `{ \"hours\": 9, \"minutes\": 30 }`");
        for (std::size_t index = 0;; ++index) {
            const Member* member = member_of(object, index);
            if (!cursor.key(member)) return fail(cursor, "a key of the time as a string");
            if (!cursor.literal(": ")) return fail(cursor, "a colon and one space after the key");
            if (!cursor.integer(member->value)) return fail(cursor, "a plain decimal integer");
            if (cursor.literal(", ")) continue;
            if (cursor.literal(" }")) return true;
            return fail(cursor, "a comma and a space, or a space and the closing brace of the time");
        }
    }

    // Any value written without whitespace outside strings, nested at most a few levels.
    bool compact_value(Cursor& cursor, const Node& node, std::size_t depth) {
        constexpr std::size_t kMaxDepth = 8;
        const auto fail_here = [&](std::string expected) {
            error.offset = cursor.offset();
            error.expected = cursor.peek(' ') || cursor.peek('\t') ? "no whitespace outside strings in a compact entry"
                                                                   : std::move(expected);
            return false;
        };
        if (depth > kMaxDepth) return fail_here("no deeper nesting");
        if (cursor.peek('"')) {
            if (!cursor.string(node)) return fail_here("a string without escapes");
            return true;
        }
        if (cursor.boolean(node)) return true;
        if (cursor.literal("{")) {
            if (cursor.literal("}")) return true;
            for (std::size_t index = 0;; ++index) {
                const Member* member = member_of(node, index);
                if (!cursor.key(member)) return fail_here("a key as a string without escapes");
                if (!cursor.literal(":")) return fail_here("a colon right after the key");
                if (!compact_value(cursor, member->value, depth + 1)) return false;
                if (cursor.literal(",")) continue;
                if (cursor.literal("}")) return true;
                return fail_here("a comma or a closing brace");
            }
        }
        if (cursor.literal("[")) {
            if (cursor.literal("]")) return true;
            for (std::size_t index = 0;; ++index) {
                if (!compact_value(cursor, element_of(node, index), depth + 1)) return false;
                if (cursor.literal(",")) continue;
                if (cursor.literal("]")) return true;
                return fail_here("a comma or a closing bracket");
            }
        }
        if (cursor.integer(node)) return true;
        return fail_here("a string, a plain decimal integer, `true`, `false`, an object or an array");
    }

    LayoutJudge& j_;
};

EntryLayout LayoutJudge::entry(const Node& tree) {
    EntryLayout shown;
    const std::size_t at = tree.span.offset;
    // The lines before the entry's own stand between entries.
    while (!closed_ && line_ <= count_ && start_ + current_.size() < at) stray_line();
    if (closed_ || line_ > count_ || start_ > at) return shown;
    if (at != start_ + 1 || !current_.starts_with("\t{")) {
        stray_line();
        return shown;
    }
    shown.shown = true;
    // A tree of byte offsets alone gets its lines and columns here, from the line the walk is on.
    shown.span = tree.span;
    if (shown.span.line == 0) {
        const json::Position begin = json::locate_from(text_, start_, line_, at);
        const json::Position end = json::locate_from(text_, start_, line_, tree.span.end_offset);
        shown.span.line = begin.line;
        shown.span.column = begin.column;
        shown.span.end_line = end.line;
        shown.span.end_column = end.column;
    }
    ++entries_;
    if (current_ == "\t{") {
        shown.layout = Layout::kExpanded;
        shown.sound = expanded_entry(tree);
    } else {
        shown.layout = Layout::kCompact;
        shown.sound = compact_entry(tree);
    }
    if (previous_end_.line != 0 && !previous_end_.comma && !previous_end_.noted) {
        comma_faults_.push_back(fault(previous_end_.line, "line " + ticked(previous_end_.line) + ": entry " +
                                                              ticked(entries_ - 1) + " lacks its closing comma"));
    }
    previous_end_ = last_end_;
    return shown;
}

bool LayoutJudge::expanded_entry(const Node& tree) {
    const std::size_t first_line = line_;
    advance();
    EntryJudge judge(*this);
    bool comma = false;
    if (judge.expanded_body(tree, comma)) {
        last_end_ = {line_ - 1, comma, noted(line_ - 1, previous_)};
        return true;
    }
    report(judge.error);
    // On after the entry's closing brace, or up to the next entry or the closing bracket.
    go_to(first_line);
    advance();
    while (line_ <= count_) {
        const std::string_view next = current_;
        if (next == "\t}" || next == "\t},") {
            advance();
            break;
        }
        if (next.starts_with("\t{") || next == "]") break;
        advance();
    }
    last_end_ = {};
    return false;
}

bool LayoutJudge::compact_entry(const Node& tree) {
    Cursor cursor(current_, start_);
    cursor.tabs();
    EntryJudge judge(*this);
    LayoutError& error = judge.error;
    bool sound = false;
    bool comma = false;
    if (judge.compact(cursor, tree)) {
        comma = cursor.literal(",");
        if (cursor.at_end()) {
            sound = true;
        } else {
            error = {cursor.offset(), "the end of the line after the entry"};
        }
    }
    if (sound) {
        last_end_ = {line_, comma, noted(line_, current_)};
    } else {
        if (error.expected.empty()) error = {cursor.offset(), "a value"};
        report(error);
        last_end_ = {};
    }
    advance();
    return sound;
}

std::vector<LayoutFault> LayoutJudge::finish(bool read_through) && {
    if (empty_ || !read_through) return std::move(faults_);
    while (!closed_ && line_ <= count_) stray_line();
    if (previous_end_.line != 0 && previous_end_.comma && !previous_end_.noted) {
        comma_faults_.push_back(
            fault(previous_end_.line, "line " + ticked(previous_end_.line) + ": the last entry ends in a comma"));
    }
    for (LayoutFault& fault : comma_faults_) emit(std::move(fault));
    if (!closed_) {
        emit(fault(0, "the document has no closing bracket `]` on a line of its own"));
    } else if (closing_ != count_) {
        emit(fault(closing_ + 1, "line " + ticked(closing_ + 1) + ": nothing may follow the closing bracket"));
    } else if (!text_.ends_with('\n')) {
        emit(fault(count_, "line " + ticked(count_) + ": the closing bracket lacks the final newline"));
    }
    return std::move(faults_);
}

namespace {

// ---------------------------------------------------------------------------------------------
// Writing

void tabs(std::size_t depth, std::string& out) { out.append(depth, '\t'); }

bool is_scalar(const Node& node) { return node.kind != Node::Kind::kObject && node.kind != Node::Kind::kArray; }

void write_scalar(const Node& node, std::string& out) {
    switch (node.kind) {
        case Node::Kind::kString:
            out += '"';
            out += node.written;
            out += '"';
            return;
        case Node::Kind::kNumber: out += node.written; return;
        case Node::Kind::kBoolean: out += node.flag ? "true" : "false"; return;
        case Node::Kind::kNull:
        case Node::Kind::kObject:
        case Node::Kind::kArray: out += "null"; return;
    }
}

void write_key(const Member& member, std::string_view colon, std::string& out) {
    out += '"';
    out += member.written_key;
    out += '"';
    out += colon;
}

// A value on one line without whitespace outside strings.
void write_compact(const Node& node, std::string& out) {
    if (node.kind == Node::Kind::kObject) {
        out += '{';
        for (std::size_t i = 0; i < node.members.size(); ++i) {
            if (i > 0) out += ',';
            write_key(node.members[i], ":", out);
            write_compact(node.members[i].value, out);
        }
        out += '}';
    } else if (node.kind == Node::Kind::kArray) {
        out += '[';
        for (std::size_t i = 0; i < node.elements.size(); ++i) {
            if (i > 0) out += ',';
            write_compact(node.elements[i], out);
        }
        out += ']';
    } else {
        write_scalar(node, out);
    }
}

// A value below the layout's levels, as `text` holds it at its span, its line breaks made line
// feeds (a carriage return is whitespace there: strings hold none); a node whose span is not in
// `text` (one not read from it) is written compact. Either way it is no longer than it was.
void write_as_given(const Node& node, std::string_view text, std::string& out) {
    if (node.span.end_offset <= node.span.offset || node.span.end_offset > text.size()) {
        write_compact(node, out);
        return;
    }
    std::string_view given = text.substr(node.span.offset, node.span.end_offset - node.span.offset);
    for (std::size_t cr; (cr = given.find('\r')) != std::string_view::npos;) {
        out.append(given.substr(0, cr));
        if (cr + 1 == given.size() || given[cr + 1] != '\n') out += '\n';
        given.remove_prefix(cr + 1);
    }
    out.append(given);
}

// A value of the expanded layout at `place` that starts after `depth` tabs (or after a key on such
// a line) and ends without a line break; `in_array` tells whether an array encloses it. Objects
// and arrays below the layout's levels are written as given, so that deep values do not grow by a
// tab a level.
void write_expanded(const Node& node, std::size_t depth, LayoutPlace place, bool in_array, std::string_view text,
                    std::string& out) {
    if (place == LayoutPlace::kBelow && !is_scalar(node)) {
        write_as_given(node, text, out);
    } else if (node.kind == Node::Kind::kObject) {
        const bool one_line = in_array && !node.members.empty() &&
                              std::all_of(node.members.begin(), node.members.end(),
                                          [](const Member& member) { return is_scalar(member.value); });
        if (one_line) {
            out += "{ ";
            for (std::size_t i = 0; i < node.members.size(); ++i) {
                if (i > 0) out += ", ";
                write_key(node.members[i], ": ", out);
                write_scalar(node.members[i].value, out);
            }
            out += " }";
            return;
        }
        out += "{\n";
        for (std::size_t i = 0; i < node.members.size(); ++i) {
            const Member& member = node.members[i];
            tabs(depth + 1, out);
            write_key(member, ": ", out);
            write_expanded(member.value, depth + 1, place_of_member(place, member.key), in_array, text, out);
            out += i + 1 < node.members.size() ? ",\n" : "\n";
        }
        tabs(depth, out);
        out += '}';
    } else if (node.kind == Node::Kind::kArray) {
        if (node.elements.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (std::size_t i = 0; i < node.elements.size(); ++i) {
            tabs(depth + 1, out);
            write_expanded(node.elements[i], depth + 1,
                           place == LayoutPlace::kRules ? LayoutPlace::kRule : LayoutPlace::kBelow, true, text, out);
            out += i + 1 < node.elements.size() ? ",\n" : "\n";
        }
        tabs(depth, out);
        out += ']';
    } else {
        write_scalar(node, out);
    }
}

}  // namespace

DocumentLayout judge_layout(std::string_view text) {
    DocumentLayout layout;
    LayoutJudge judge(text);
    EntryReader reader(text, EntryReader::Read::kTrees);
    DocumentEntry entry;
    while (reader.next(entry)) layout.entries.push_back(judge.entry(entry.tree));
    if (reader.failed()) layout.error = reader.error();
    layout.faults = std::move(judge).finish(!reader.failed());
    return layout;
}

void append_entry(const Node& object, bool last, std::string_view text, std::string& out) {
    const bool expanded = std::any_of(object.members.begin(), object.members.end(), [](const Member& member) {
        return member.key == models::restaurant::kTokenKey || member.key == key_of(Field::kGooglePlaceId);
    });
    out += '\t';
    if (expanded) {
        write_expanded(object, 1, LayoutPlace::kEntry, false, text, out);
    } else {
        write_compact(object, out);
    }
    if (!last) out += ',';
}

std::string write_entry(const Node& object, bool last, std::string_view text) {
    std::string out;
    append_entry(object, last, text, out);
    return out;
}

std::string write_document(const std::vector<Node>& entries) {
    std::string out = "[\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out += write_entry(entries[i], i + 1 == entries.size());
        out += '\n';
    }
    out += "]\n";
    return out;
}

LayoutPlace place_of_member(LayoutPlace object, std::string_view key) {
    switch (object) {
        case LayoutPlace::kEntry: return key == key_of(Field::kSchedule) ? LayoutPlace::kSchedule : LayoutPlace::kBelow;
        case LayoutPlace::kSchedule: return LayoutPlace::kDay;
        case LayoutPlace::kDay: return key == key_of(DayField::kRules) ? LayoutPlace::kRules : LayoutPlace::kBelow;
        case LayoutPlace::kRule:
            return key == key_of(RuleField::kOpeningTime) || key == key_of(RuleField::kClosingTime)
                       ? LayoutPlace::kTime
                       : LayoutPlace::kBelow;
        default: return LayoutPlace::kBelow;
    }
}

}  // namespace admin_cli::document
