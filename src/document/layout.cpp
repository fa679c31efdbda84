// The document layout: reading a registry document's lines into entries and members with their
// lines, and writing entries back in that layout.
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
// Strings hold no escapes and no control characters; integers are plain decimals without sign or
// leading zero. A comma ends every member and element but the last of its object or array. Which
// keys stand where, and in which order, is the business of the conventions' "blocks" rule.
//
// The writer writes the same layout: the expanded one for an entry that holds a "token" or a
// "googlePlaceId" member, the compact one for every other; in the expanded layout an object of
// scalars inside an array (a time) stands on one line, every other object and every non-empty
// array over several.
#include "document/layout.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "document/text.hpp"
#include "json/error.hpp"

namespace admin_cli::document {

namespace {

// ---------------------------------------------------------------------------------------------
// Reading

// A cursor over one line that expects literal pieces, strings, integers and booleans.
class Cursor {
public:
    explicit Cursor(std::string_view line) : line_(line) {}

    [[nodiscard]] bool at_end() const { return at_ == line_.size(); }
    [[nodiscard]] bool peek(char c) const { return at_ < line_.size() && line_[at_] == c; }
    // The character column (from 1) of the cursor's position.
    [[nodiscard]] std::size_t column() const { return json::locate(line_, at_).column; }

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

    // A JSON string without escapes or control characters; `out` receives its text.
    bool string(std::string& out) {
        if (!peek('"')) return false;
        std::size_t end = at_ + 1;
        while (end < line_.size() && line_[end] != '"') {
            const auto c = static_cast<unsigned char>(line_[end]);
            if (c == '\\' || c < 0x20) return false;
            ++end;
        }
        if (end == line_.size()) return false;
        out.assign(line_.substr(at_ + 1, end - at_ - 1));
        at_ = end + 1;
        return true;
    }

    // A member's key: a string as above.
    bool key(Member& member) {
        if (!string(member.key)) return false;
        member.written_key = member.key;
        return true;
    }

    // A string value as above.
    bool string(Node& node) {
        node.kind = Node::Kind::kString;
        if (!string(node.text)) return false;
        node.written = node.text;
        return true;
    }

    // A plain decimal integer: no sign, no leading zero, no fraction or exponent.
    bool integer(Node& node) {
        node.kind = Node::Kind::kNumber;
        std::size_t end = at_;
        while (end < line_.size() && is_ascii_digit(line_[end])) ++end;
        const std::string_view digits = line_.substr(at_, end - at_);
        if (digits.empty() || (digits.size() > 1 && digits.front() == '0') || digits.size() > 19) return false;
        if (end < line_.size() && (line_[end] == '.' || line_[end] == 'e' || line_[end] == 'E')) return false;
        node.number = 0;
        for (char d : digits) node.number = node.number * 10 + static_cast<std::uint64_t>(d - '0');
        node.written = digits;
        at_ = end;
        return true;
    }

    bool boolean(Node& node) {
        if (literal("true")) {
            node.flag = true;
        } else if (literal("false")) {
            node.flag = false;
        } else {
            return false;
        }
        node.kind = Node::Kind::kBoolean;
        node.written = node.flag ? "true" : "false";
        return true;
    }

private:
    std::string_view line_;
    std::size_t at_ = 0;
};

// A broken line: where, and what the layout expected there.
struct LayoutError {
    std::size_t line = 0;
    std::size_t column = 0;
    std::string expected;
};

// Reads the entries of the document's lines into Entry values.
class LayoutReader {
public:
    LayoutReader(const std::vector<std::string_view>& lines, std::vector<LayoutFault>& faults,
                 const std::set<std::size_t>& noted, Objects objects)
        : lines_(lines), faults_(faults), noted_(noted), objects_(objects) {}

    // Reads the entries from line index 1 up to the closing bracket; returns the index of the
    // line holding "]" alone, or lines.size() when there is none.
    std::size_t read(std::vector<Entry>& entries) {
        std::size_t i = 1;
        std::vector<std::pair<std::size_t, bool>> commas;  // per entry: its last line and whether it ends in ","
        while (i < lines_.size() && lines_[i] != "]") {
            const std::string_view line = lines_[i];
            if (line == "\t{") {
                Entry entry{Layout::kExpanded, i + 1, false, {}};
                pos_ = i + 1;
                bool comma = false;
                LayoutError error;
                if (expanded_body(entry.object, comma, error)) {
                    entry.sound = true;
                    entry.object.line = i + 1;
                    commas.emplace_back(pos_, comma);  // pos_ is one past the closing line
                    i = pos_;
                } else {
                    report(error);
                    i = skip_broken_entry(i + 1);
                    commas.emplace_back(0, false);
                }
                if (objects_ == Objects::kDropped) entry.object = Node();
                entries.push_back(std::move(entry));
            } else if (line.starts_with("\t{")) {
                Entry entry{Layout::kCompact, i + 1, false, {}};
                Cursor cursor(line);
                cursor.tabs();
                LayoutError error{i + 1, 0, {}};
                bool comma = false;
                if (compact_value(cursor, entry.object, 0, error) && entry.object.kind == Node::Kind::kObject) {
                    comma = cursor.literal(",");
                    if (cursor.at_end()) {
                        entry.sound = true;
                    } else {
                        error = {i + 1, cursor.column(), "the end of the line after the entry"};
                    }
                }
                if (entry.sound) {
                    commas.emplace_back(i + 1, comma);
                } else {
                    if (error.expected.empty()) error = {i + 1, cursor.column(), "a value"};
                    report(error);
                    commas.emplace_back(0, false);
                }
                if (objects_ == Objects::kDropped) entry.object = Node();
                entries.push_back(std::move(entry));
                ++i;
            } else {
                note(i + 1, "line " + ticked(i + 1) + ": expected an entry or the closing bracket `]` alone");
                ++i;
            }
        }
        for (std::size_t k = 0; k < commas.size(); ++k) {
            const auto [last_line, comma] = commas[k];
            if (last_line == 0) continue;
            const bool last = k + 1 == commas.size();
            if (last && comma) {
                note(last_line, "line " + ticked(last_line) + ": the last entry ends in a comma");
            } else if (!last && !comma) {
                note(last_line, "line " + ticked(last_line) + ": entry " + ticked(k + 1) + " lacks its closing comma");
            }
        }
        return i;
    }

private:
    enum class Level { kEntry, kSchedule, kDay, kRule };

    void note(std::size_t line, std::string message) {
        if (noted_.contains(line)) return;
        faults_.push_back({line, std::move(message)});
    }

    void report(const LayoutError& error) {
        note(error.line,
             "line " + ticked(error.line) + " column " + ticked(error.column) + ": expected " + error.expected);
    }

    // After a broken expanded entry that starts at line index `start`: the index of the line after
    // its closing brace, or of the next entry or closing bracket.
    std::size_t skip_broken_entry(std::size_t start) {
        std::size_t i = start;
        while (i < lines_.size()) {
            const std::string_view line = lines_[i];
            if (line == "\t}" || line == "\t},") return i + 1;
            if (line.starts_with("\t{") || line == "]") return i;
            ++i;
        }
        return i;
    }

    // Fails with `expected` at `cursor` on the current line.
    bool fail(LayoutError& error, const Cursor& cursor, std::string expected) {
        error = {pos_ + 1, cursor.column(), std::move(expected)};
        return false;
    }

    bool fail_at_end(LayoutError& error, std::string expected) {
        error = {lines_.size(), 1, std::move(expected) + " before the end of the document"};
        return false;
    }

    // Expects exactly `depth` tabs at the start of the current line.
    bool indent(Cursor& cursor, std::size_t depth, LayoutError& error, std::string_view what) {
        const std::size_t found = cursor.tabs();
        if (found == depth) return true;
        error = {pos_ + 1, 1, ticked(depth) + " tabs before " + std::string(what) + ", found " + ticked(found)};
        return false;
    }

    // The body of an expanded entry whose opening brace stands on line index pos_ - 1; leaves pos_
    // after the closing brace and tells whether that brace carries a comma.
    bool expanded_body(Node& object, bool& comma, LayoutError& error) {
        return object_body(2, Level::kEntry, object, comma, error);
    }

    static std::string_view member_name(Level level) {
        switch (level) {
            case Level::kEntry: return "an entry's key";
            case Level::kSchedule: return "a day key";
            case Level::kDay: return "a day's key";
            case Level::kRule: return "a rule's key";
        }
        return "a key";
    }

    // Members at `depth` tabs, one or more lines each, up to the closing brace at depth - 1.
    bool object_body(std::size_t depth, Level level, Node& object, bool& comma, LayoutError& error) {
        object.kind = Node::Kind::kObject;
        bool expect_member = true;  // after an opening brace or a member's comma
        bool first = true;
        while (true) {
            if (pos_ >= lines_.size()) return fail_at_end(error, "a closing brace");
            Cursor cursor(lines_[pos_]);
            const std::size_t found = cursor.tabs();
            if (found == depth - 1 && cursor.literal("}")) {
                if (expect_member && !first) {
                    return fail(error, cursor,
                                ticked(depth) + " tabs and " + std::string(member_name(level)) +
                                    " after the comma that ends line " + ticked(pos_));
                }
                comma = cursor.literal(",");
                if (!cursor.at_end()) return fail(error, cursor, "the end of the line after the closing brace");
                ++pos_;
                return true;
            }
            if (!expect_member) {
                Cursor again(lines_[pos_]);
                return fail(error, again,
                            ticked(depth - 1) + " tabs and a closing brace after the member without a comma on line " +
                                ticked(pos_));
            }
            Cursor member_cursor(lines_[pos_]);
            if (!indent(member_cursor, depth, error, member_name(level))) return false;
            Member member;
            bool member_comma = false;
            if (!member_line(member_cursor, depth, level, member, member_comma, error)) return false;
            object.members.push_back(std::move(member));
            expect_member = member_comma;
            first = false;
        }
    }

    // One member that starts on the current line; leaves pos_ after its last line.
    bool member_line(Cursor& cursor, std::size_t depth, Level level, Member& member, bool& comma, LayoutError& error) {
        member.value.line = pos_ + 1;
        if (!cursor.key(member)) return fail(error, cursor, "a key as a string without escapes");
        if (!cursor.literal(": ")) return fail(error, cursor, "a colon and one space after the key");
        Node& value = member.value;
        switch (level) {
            case Level::kEntry:
                if (cursor.peek('"')) {
                    if (!cursor.string(value)) return fail(error, cursor, "a string without escapes");
                    return end_of_scalar(cursor, comma, error);
                }
                if (cursor.literal("{") && cursor.at_end()) {
                    ++pos_;
                    return object_body(depth + 1, Level::kSchedule, value, comma, error);
                }
                return fail(error, cursor, "a string, or an opening brace that ends the line");
            case Level::kSchedule:
                if (cursor.literal("{") && cursor.at_end()) {
                    ++pos_;
                    return object_body(depth + 1, Level::kDay, value, comma, error);
                }
                return fail(error, cursor, "an opening brace that ends the line");
            case Level::kDay:
                if (cursor.boolean(value)) return end_of_scalar(cursor, comma, error);
                if (cursor.literal("[]")) {
                    value.kind = Node::Kind::kArray;
                    return end_of_scalar(cursor, comma, error);
                }
                if (cursor.literal("[") && cursor.at_end()) {
                    ++pos_;
                    return rules_body(depth + 1, value, comma, error);
                }
                return fail(error, cursor, "`true`, `false`, `[]`, or an opening bracket that ends the line");
            case Level::kRule:
                if (!inline_time(cursor, value, error)) return false;
                return end_of_scalar(cursor, comma, error);
        }
        return false;
    }

    // After a one-line value: an optional comma and the end of the line.
    bool end_of_scalar(Cursor& cursor, bool& comma, LayoutError& error) {
        comma = cursor.literal(",");
        if (!cursor.at_end()) return fail(error, cursor, "the end of the line after the value");
        ++pos_;
        return true;
    }

    // The elements of a rule list at `depth` tabs, each a multi-line object, up to the closing
    // bracket at depth - 1.
    bool rules_body(std::size_t depth, Node& array, bool& comma, LayoutError& error) {
        array.kind = Node::Kind::kArray;
        while (true) {
            if (pos_ >= lines_.size()) return fail_at_end(error, "a rule");
            Cursor cursor(lines_[pos_]);
            if (!indent(cursor, depth, error, "a rule's opening brace")) return false;
            if (!cursor.literal("{") || !cursor.at_end()) return fail(error, cursor, "an opening brace alone");
            Node element;
            element.line = pos_ + 1;
            ++pos_;
            bool element_comma = false;
            if (!object_body(depth + 1, Level::kRule, element, element_comma, error)) return false;
            array.elements.push_back(std::move(element));
            if (element_comma) continue;
            if (pos_ >= lines_.size()) return fail_at_end(error, "a closing bracket");
            Cursor close(lines_[pos_]);
            if (!indent(close, depth - 1, error, "the closing bracket of the rules")) return false;
            if (!close.literal("]")) return fail(error, close, "a closing bracket after the rule without a comma");
            comma = close.literal(",");
            if (!close.at_end()) return fail(error, close, "the end of the line after the closing bracket");
            ++pos_;
            return true;
        }
    }

    // "{ "key": 9, "key": 30 }" on one line.
    bool inline_time(Cursor& cursor, Node& object, LayoutError& error) {
        object.kind = Node::Kind::kObject;
        if (!cursor.literal("{ ")) return fail(error, cursor, "a time written `{ \"hours\": 9, \"minutes\": 30 }`");
        while (true) {
            Member member;
            member.value.line = pos_ + 1;
            if (!cursor.key(member)) return fail(error, cursor, "a key of the time as a string");
            if (!cursor.literal(": ")) return fail(error, cursor, "a colon and one space after the key");
            if (!cursor.integer(member.value)) return fail(error, cursor, "a plain decimal integer");
            object.members.push_back(std::move(member));
            if (cursor.literal(", ")) continue;
            if (cursor.literal(" }")) return true;
            return fail(error, cursor, "a comma and a space, or a space and the closing brace of the time");
        }
    }

    // Any value written without whitespace outside strings, nested at most a few levels.
    bool compact_value(Cursor& cursor, Node& node, std::size_t depth, LayoutError& error) {
        constexpr std::size_t kMaxDepth = 8;
        const auto fail_here = [&](std::string expected) {
            error.column = cursor.column();
            error.expected = cursor.peek(' ') || cursor.peek('\t') ? "no whitespace outside strings in a compact entry"
                                                                   : std::move(expected);
            return false;
        };
        node.line = error.line;
        if (depth > kMaxDepth) return fail_here("no deeper nesting");
        if (cursor.peek('"')) {
            if (!cursor.string(node)) return fail_here("a string without escapes");
            return true;
        }
        if (cursor.boolean(node)) return true;
        if (cursor.literal("{")) {
            node.kind = Node::Kind::kObject;
            if (cursor.literal("}")) return true;
            while (true) {
                Member member;
                if (!cursor.key(member)) return fail_here("a key as a string without escapes");
                if (!cursor.literal(":")) return fail_here("a colon right after the key");
                if (!compact_value(cursor, member.value, depth + 1, error)) return false;
                node.members.push_back(std::move(member));
                if (cursor.literal(",")) continue;
                if (cursor.literal("}")) return true;
                return fail_here("a comma or a closing brace");
            }
        }
        if (cursor.literal("[")) {
            node.kind = Node::Kind::kArray;
            if (cursor.literal("]")) return true;
            while (true) {
                Node element;
                if (!compact_value(cursor, element, depth + 1, error)) return false;
                node.elements.push_back(std::move(element));
                if (cursor.literal(",")) continue;
                if (cursor.literal("]")) return true;
                return fail_here("a comma or a closing bracket");
            }
        }
        if (cursor.integer(node)) return true;
        return fail_here("a string, a plain decimal integer, `true`, `false`, an object or an array");
    }

    const std::vector<std::string_view>& lines_;
    std::vector<LayoutFault>& faults_;
    const std::set<std::size_t>& noted_;
    Objects objects_;
    std::size_t pos_ = 0;
};

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        lines.push_back(text.substr(0, newline));
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
    return lines;
}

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

// A value of the expanded layout that starts after `depth` tabs (or after a key on such a line)
// and ends without a line break; `in_array` tells whether an array encloses it.
void write_expanded(const Node& node, std::size_t depth, bool in_array, std::string& out) {
    if (node.kind == Node::Kind::kObject) {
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
            tabs(depth + 1, out);
            write_key(node.members[i], ": ", out);
            write_expanded(node.members[i].value, depth + 1, in_array, out);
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
            write_expanded(node.elements[i], depth + 1, true, out);
            out += i + 1 < node.elements.size() ? ",\n" : "\n";
        }
        tabs(depth, out);
        out += ']';
    } else {
        write_scalar(node, out);
    }
}

}  // namespace

DocumentLayout read_layout(std::string_view text, Objects objects) {
    DocumentLayout layout;
    const auto lines = split_lines(text);
    if (lines.empty()) {
        layout.faults.push_back({0, "the document is empty"});
        return layout;
    }
    auto& faults = layout.faults;
    // Lines whose whitespace is at fault are reported once, for that fault.
    std::set<std::size_t> noted;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t leading = line.find_first_not_of('\t');
        if (leading != std::string_view::npos && line[leading] == ' ') {
            faults.push_back({i + 1, "line " + ticked(i + 1) + ": indented with a space"});
            noted.insert(i + 1);
        } else if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
            faults.push_back({i + 1, "line " + ticked(i + 1) + ": ends in a space or tab"});
            noted.insert(i + 1);
        }
    }
    if (lines.front() != "[") {
        faults.push_back({1, "line `1`: expected the opening bracket `[` alone"});
        noted.insert(1);
    }
    LayoutReader reader(lines, faults, noted, objects);
    const std::size_t closing = reader.read(layout.entries);
    if (closing == lines.size()) {
        faults.push_back({0, "the document has no closing bracket `]` on a line of its own"});
    } else if (closing + 1 != lines.size()) {
        faults.push_back({closing + 2, "line " + ticked(closing + 2) + ": nothing may follow the closing bracket"});
    } else if (!text.ends_with('\n')) {
        faults.push_back(
            {lines.size(), "line " + ticked(lines.size()) + ": the closing bracket lacks the final newline"});
    }
    return layout;
}

std::string write_entry(const Node& object, bool last) {
    const bool expanded = std::any_of(object.members.begin(), object.members.end(), [](const Member& member) {
        return member.key == "token" || member.key == "googlePlaceId";
    });
    std::string out = "\t";
    if (expanded) {
        write_expanded(object, 1, false, out);
    } else {
        write_compact(object, out);
    }
    if (!last) out += ',';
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

}  // namespace admin_cli::document
