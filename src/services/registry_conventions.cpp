// The conventions of a registry document, checked line by line on its text and field by field on
// its decoded records.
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
// keys stand where, and in which order, is the business of the "blocks" rule, not of the layout.
#include "services/registry_conventions.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <utility>

#include "services/restaurant.hpp"

namespace admin_cli::services::restaurant {

namespace {

using models::restaurant::DaySchedule;
using models::restaurant::JsonRestaurant;

// Each rule's name sits at a fixed index here, and finish emits the rules' findings in this order.
// A name passed to Collector::add is looked up in this array, so it must be spelled exactly as
// here.
constexpr std::array<std::string_view, 10> kRules = {
    "encoding", "layout", "blocks", "roster", "alias", "address", "phone", "token", "place id", "day rules"};

// Neither helper escapes anything: a quote or backtick inside `text` goes into the message as it
// stands.
std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }
std::string ticked(std::string_view text) { return "`" + std::string(text) + "`"; }
std::string ticked(std::size_t number) { return ticked(std::to_string(number)); }

// Collects findings per rule. Each rule's findings are put in the order of the document lines they
// name (findings without a line keep the order in which they came, after the others); the first
// kFindingsPerRule are kept and the rest counted.
class Collector {
public:
    // The largest size_t, so a finding without a line sorts after every numbered one. Since the
    // sort is stable, such findings also keep the order in which they were added.
    static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

    // Only appends; the sorting and the cut to kFindingsPerRule both wait for finish, so add may
    // be called in any order.
    void add(std::string_view rule, std::string message, std::size_t line = kNoLine) {
        slots_[index_of(rule)].push_back({line, std::move(message)});
    }

    // Callable only on an rvalue (`std::move(out).finish()`), because it moves the messages out of
    // the slots. Suppose kFindingsPerRule were N and a rule had N + 3 findings: it yields N
    // messages, then one message "`3` more findings of this rule", all tagged with that rule's
    // name.
    std::vector<Finding> finish() && {
        std::vector<Finding> findings;
        for (std::size_t i = 0; i < kRules.size(); ++i) {
            auto& slot = slots_[i];
            std::stable_sort(slot.begin(), slot.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (std::size_t k = 0; k < std::min(slot.size(), kFindingsPerRule); ++k) {
                findings.push_back({std::string(kRules[i]), std::move(slot[k].second)});
            }
            if (slot.size() > kFindingsPerRule) {
                findings.push_back({std::string(kRules[i]), ticked(slot.size() - kFindingsPerRule) + " more findings of this rule"});
            }
        }
        return findings;
    }

private:
    // Searches linearly through kRules and returns the position of the match.
    static std::size_t index_of(std::string_view rule) {
        return static_cast<std::size_t>(std::find(kRules.begin(), kRules.end(), rule) - kRules.begin());
    }

    // One slot per entry of kRules, at the same index. Each holds pairs of a 1-based document line
    // (or kNoLine) and a message.
    std::array<std::vector<std::pair<std::size_t, std::string>>, kRules.size()> slots_;
};

// These tests look only at ASCII ranges and are independent of the locale. Every byte of 0x80 or
// above fails them.
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_ascii_digit); }
bool has_digit(std::string_view text) { return std::any_of(text.begin(), text.end(), is_ascii_digit); }
bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The number of characters in `text`, counting every byte that does not continue a UTF-8 sequence.
std::size_t characters(std::string_view text) {
    // A lead byte or an ASCII byte counts as one, and a byte of the form 10xxxxxx counts as none.
    // For "\t\xC3\xA4x" that gives 3. Cursor::column relies on this to report character columns
    // rather than byte offsets.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// ---------------------------------------------------------------------------------------------
// Encoding

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t utf8_sequence(std::string_view text) {
    // The caller never passes empty text (check_encoding calls this only while `at <
    // text.size()`), so reading byte 0 is always in range.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t low = 0;
    std::uint32_t code = 0;
    // The lead bytes 0xC0 and 0xC1 fall through to the else branch and are rejected, because any
    // two-byte form they start would be overlong. Lead bytes from 0xF5 upward are rejected the
    // same way.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, low = 0x80, code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, low = 0x800, code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, low = 0x10000, code = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off at the end of the text is not valid. The caller then reports only its
    // lead byte and rechecks the remaining bytes one by one.
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    // `low` is the smallest code point that needs this many bytes, which rejects overlong forms.
    // For example, E0 80 80 decodes to 0, below 0x800, and gives 0. E2 82 AC decodes as 2, then
    // 0x82, then 0x20AC, which is at least 0x800, so it gives 3. Surrogates are rejected as well.
    if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// None of these findings carries a line argument, so they stay in scan order, after any numbered
// "encoding" findings. A byte-order mark is valid UTF-8, so it is reported only as a mark and not
// a second time as a bad byte.
void check_encoding(std::string_view text, Collector& out) {
    if (text.starts_with("\xEF\xBB\xBF")) out.add("encoding", "line `1`: the document starts with a byte-order mark");
    std::size_t line = 1;
    std::size_t column = 1;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        const auto where = [&] { return "line " + ticked(line) + " column " + ticked(column) + ": "; };
        std::size_t length = utf8_sequence(text.substr(at));
        // After a bad byte only that one byte is skipped. Continuation bytes that follow it then
        // fail on their own, so each gets its own finding.
        if (length == 0) {
            out.add("encoding", where() + "a byte that is not UTF-8");
            length = 1;
        } else if (c == '\r') {
            out.add("encoding", where() + "a carriage return");
        } else if (c == '\\') {
            // A backslash is reported anywhere in the document, because the layout allows strings
            // without escapes only.
            out.add("encoding", where() + "a backslash");
        }
        at += length;
        // `c` is the first byte of the sequence, so a multi-byte character advances the column by
        // exactly one.
        if (c == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Layout: the entries as the document's lines show them

struct Member;

// One JSON value as the layout shows it, with the document line on which it starts.
struct Node {
    // Only the fields that belong to `kind` are meaningful. The others keep their defaults: an
    // empty text, 0, false, or empty vectors.
    enum class Kind { kString, kInteger, kBoolean, kObject, kArray };
    Kind kind = Kind::kString;
    std::string text;  // kString
    std::uint64_t number = 0;
    bool flag = false;
    // These stay in the order of the document, duplicates included. The "blocks" rule checks both
    // which keys appear and in which order.
    std::vector<Member> members;  // kObject, in document order
    std::vector<Node> elements;   // kArray
    // A 1-based document line. In a compact entry every node gets the entry's line.
    std::size_t line = 0;
};

struct Member {
    std::string key;
    Node value;
};

// An expanded entry has the "\t{" line alone. A compact entry has the whole object on one line.
enum class Layout { kExpanded, kCompact };

// A broken entry is still kept here: check_blocks counts it for the order of the two blocks, and
// the number of entries is compared with the number of decoded records.
struct Entry {
    Layout layout = Layout::kCompact;
    std::size_t line = 0;  // the entry's first line
    bool sound = false;    // false: its layout is broken and `object` is incomplete
    Node object;
};

// A cursor over one line that expects literal pieces, strings, integers and booleans.
class Cursor {
public:
    // Holds only a view, so the line must outlive the cursor. The position starts at 0 and moves
    // only when something matches.
    explicit Cursor(std::string_view line) : line_(line) {}

    [[nodiscard]] bool at_end() const { return at_ == line_.size(); }
    // Safe at the end of the line: there it gives false and never reads past the view.
    [[nodiscard]] bool peek(char c) const { return at_ < line_.size() && line_[at_] == c; }
    // The character column (from 1) of the cursor's position.
    [[nodiscard]] std::size_t column() const { return characters(line_.substr(0, at_)) + 1; }

    // On a mismatch the position stays where it was, so callers can try one alternative after
    // another on the same cursor.
    bool literal(std::string_view piece) {
        if (!line_.substr(at_).starts_with(piece)) return false;
        at_ += piece.size();
        return true;
    }

    // Consumes and counts leading tabs only; a space stops the count. For "\t\t{" it returns 2 and
    // leaves the cursor on the brace.
    std::size_t tabs() {
        std::size_t count = 0;
        while (peek('\t')) ++at_, ++count;
        return count;
    }

    // A JSON string without escapes or control characters; `out` receives its text.
    bool string(std::string& out) {
        // Since a backslash makes the whole string fail, the first `"` after the opening one
        // always closes it. A string with no closing quote, or one holding a control byte, fails
        // and leaves the position unchanged.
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

    // A plain decimal integer: no sign, no leading zero, no fraction or exponent.
    bool integer(std::uint64_t& out) {
        // Digits are gathered greedily. The value is built only after the form has been checked,
        // so a failed attempt leaves both `out` and the position unchanged.
        std::size_t end = at_;
        while (end < line_.size() && is_ascii_digit(line_[end])) ++end;
        const std::string_view digits = line_.substr(at_, end - at_);
        // At most 19 digits, so the value stays below 10^19, which is under 2^64, and the loop
        // below cannot overflow. "0" passes, while "07" and an empty run (as in "-1") fail.
        if (digits.empty() || (digits.size() > 1 && digits.front() == '0') || digits.size() > 19) return false;
        // A '.', 'e' or 'E' right after the digits makes "9.5" or "1e3" fail as a whole, rather
        // than being read as 9 or 1 with text left over.
        if (end < line_.size() && (line_[end] == '.' || line_[end] == 'e' || line_[end] == 'E')) return false;
        out = 0;
        for (char d : digits) out = out * 10 + static_cast<std::uint64_t>(d - '0');
        at_ = end;
        return true;
    }

    bool boolean(bool& out) {
        // Only a prefix is matched, so "trueish" gives true and leaves "ish" behind. The caller's
        // end-of-line or separator check then rejects the rest.
        if (literal("true")) return out = true, true;
        if (literal("false")) return out = false, true;
        return false;
    }

private:
    std::string_view line_;
    std::size_t at_ = 0;
};

// A broken line: where, and what the layout expected there.
struct LayoutError {
    // A 1-based line and a 1-based character column, as Cursor::column counts them. An empty
    // `expected` means nothing has been set yet.
    std::size_t line = 0;
    std::size_t column = 0;
    std::string expected;
};

// Reads the entries of the document's lines into Entry values.
class LayoutReader {
public:
    // Keeps references only: the lines, the collector and the set must all outlive the reader.
    // `noted` holds 1-based lines that already have a whitespace or opening-bracket finding, and
    // this reader adds no layout finding on those lines.
    LayoutReader(const std::vector<std::string_view>& lines, Collector& out, const std::set<std::size_t>& noted)
        : lines_(lines), out_(out), noted_(noted) {}

    // Reads the entries from line index 1 up to the closing bracket; returns the index of the
    // line holding "]" alone, or lines.size() when there is none.
    std::size_t read(std::vector<Entry>& entries) {
        // Index 0 is the opening bracket, which check_layout checks itself. Reading stops at the
        // first line that is exactly "]", so a "]" with tabs or a comma counts as a stray line.
        std::size_t i = 1;
        // For a broken entry the pair is (0, false), and the comma check below skips it. The entry
        // still takes its place in the numbering, and it still decides which entry is the last.
        std::vector<std::pair<std::size_t, bool>> commas;  // per entry: its last line and whether it ends in ","
        while (i < lines_.size() && lines_[i] != "]") {
            const std::string_view line = lines_[i];
            // Only a line that is exactly "\t{" starts an expanded entry. Any longer line that
            // begins with "\t{" is read as a compact entry on that one line.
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
                    // Recovers at the entry's closing brace, at the next entry, or at "]". Only
                    // the first break inside an entry is reported.
                    i = skip_broken_entry(i + 1);
                    commas.emplace_back(0, false);
                }
                entries.push_back(std::move(entry));
            } else if (line.starts_with("\t{")) {
                Entry entry{Layout::kCompact, i + 1, false, {}};
                Cursor cursor(line);
                cursor.tabs();
                // The line is set before parsing because compact_value copies it into every node
                // and leaves it in place when it fails.
                LayoutError error{i + 1, 0, {}};
                bool comma = false;
                if (compact_value(cursor, entry.object, 0, error) && entry.object.kind == Node::Kind::kObject) {
                    // The comma is optional here. Whether it should be there is decided after
                    // every entry has been read.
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
                    // A fallback used when no more specific expectation was set.
                    if (error.expected.empty()) error = {i + 1, cursor.column(), "a value"};
                    report(error);
                    commas.emplace_back(0, false);
                }
                entries.push_back(std::move(entry));
                ++i;
            } else {
                // Neither an entry nor "]". The line is skipped on its own and reading goes on
                // with the next one.
                note(i + 1, "line " + ticked(i + 1) + ": expected an entry or the closing bracket `]` alone");
                ++i;
            }
        }
        // The comma check waits for the end, because only then is it known which entry is last.
        // For example, with three entries where the third is broken, entry 2 is not the last and
        // still needs its comma, while nothing is said about entry 3.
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
        // The index of the "]" line, or lines_.size() when there is none. check_layout tells the
        // two cases apart.
        return i;
    }

private:
    // The nesting level of a member. It decides which value forms are allowed and how the expected
    // key is named in messages.
    enum class Level { kEntry, kSchedule, kDay, kRule };

    // Every layout finding made by the reader passes through here, so a line that already has a
    // whitespace finding gets no second one.
    void note(std::size_t line, std::string message) {
        if (noted_.contains(line)) return;
        out_.add("layout", std::move(message), line);
    }

    void report(const LayoutError& error) {
        note(error.line, "line " + ticked(error.line) + " column " + ticked(error.column) + ": expected " + error.expected);
    }

    // After a broken expanded entry that starts at line index `start`: the index of the line after
    // its closing brace, or of the next entry or closing bracket.
    std::size_t skip_broken_entry(std::size_t start) {
        // A line of "\t}" or "\t}," ends the broken entry and is consumed. A line starting with
        // "\t{" (an expanded or compact entry) or "]" is left for read to handle.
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
        // Uses pos_ + 1 as the line, so a caller must fail before it advances pos_ past the line
        // the cursor reads.
        error = {pos_ + 1, cursor.column(), std::move(expected)};
        return false;
    }

    bool fail_at_end(LayoutError& error, std::string expected) {
        // The error is placed on the last line, whose 1-based number is the line count.
        error = {lines_.size(), 1, std::move(expected) + " before the end of the document"};
        return false;
    }

    // Expects exactly `depth` tabs at the start of the current line.
    bool indent(Cursor& cursor, std::size_t depth, LayoutError& error, std::string_view what) {
        // The column is always 1, because a wrong count of tabs is a fault of the whole
        // indentation.
        const std::size_t found = cursor.tabs();
        if (found == depth) return true;
        error = {pos_ + 1, 1, ticked(depth) + " tabs before " + std::string(what) + ", found " + ticked(found)};
        return false;
    }

    // The body of an expanded entry whose opening brace stands on line index pos_ - 1; leaves pos_
    // after the closing brace and tells whether that brace carries a comma.
    bool expanded_body(Node& object, bool& comma, LayoutError& error) {
        // An entry's members stand at two tabs, and its closing brace at one, as in the layout
        // grammar.
        return object_body(2, Level::kEntry, object, comma, error);
    }

    // The switch covers every Level. The final return only satisfies functions that must return on
    // every path.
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
        // `first` allows an empty object: an opening brace followed at once by its closing brace
        // passes. `expect_member` is true after the opening brace or after a member that ends in a
        // comma, and only then may a member follow.
        object.kind = Node::Kind::kObject;
        bool expect_member = true;  // after an opening brace or a member's comma
        bool first = true;
        while (true) {
            if (pos_ >= lines_.size()) return fail_at_end(error, "a closing brace");
            Cursor cursor(lines_[pos_]);
            const std::size_t found = cursor.tabs();
            // At depth 3, the line "\t\t}," matches here. A brace with any other count of tabs
            // falls through and is read as a member, where indent reports the count.
            if (found == depth - 1 && cursor.literal("}")) {
                // A closing brace right after a member's comma is a trailing comma. It is reported
                // at the column just past the brace.
                if (expect_member && !first) {
                    return fail(error, cursor, ticked(depth) + " tabs and " + std::string(member_name(level)) +
                                                   " after the comma that ends line " + ticked(pos_));
                }
                comma = cursor.literal(",");
                if (!cursor.at_end()) return fail(error, cursor, "the end of the line after the closing brace");
                ++pos_;
                return true;
            }
            if (!expect_member) {
                // Uses a fresh cursor, because `cursor` has already consumed tabs and possibly a
                // brace, and the message should point at column 1.
                Cursor again(lines_[pos_]);
                return fail(error, again, ticked(depth - 1) + " tabs and a closing brace after the member without a comma on line " +
                                              ticked(pos_));
            }
            // Starts again from column 1, so indent counts the tabs itself and can report how many
            // it found.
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
        // The line is recorded before parsing, so for a multi-line value it is the line of its
        // key. Keys are not checked at all here; that is left to the "blocks" rule.
        member.value.line = pos_ + 1;
        if (!cursor.string(member.key)) return fail(error, cursor, "a key as a string without escapes");
        if (!cursor.literal(": ")) return fail(error, cursor, "a colon and one space after the key");
        Node& value = member.value;
        switch (level) {
            case Level::kEntry:
                if (cursor.peek('"')) {
                    value.kind = Node::Kind::kString;
                    if (!cursor.string(value.text)) return fail(error, cursor, "a string without escapes");
                    return end_of_scalar(cursor, comma, error);
                }
                // A nested object must open at the end of its key's line. Its body then starts on
                // the next line, so pos_ moves on before the recursion, one tab deeper.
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
                if (cursor.boolean(value.flag)) {
                    value.kind = Node::Kind::kBoolean;
                    return end_of_scalar(cursor, comma, error);
                }
                // The check for "[]" has to come first. Otherwise "[" would match and fail the
                // end-of-line test, and an empty rules list would be rejected.
                if (cursor.literal("[]")) {
                    value.kind = Node::Kind::kArray;
                    return end_of_scalar(cursor, comma, error);
                }
                // The multi-line form needs at least one rule. A "]" on the next line fails in
                // rules_body's indent check, because an empty list must be written "[]".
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
        // Shared by every one-line value. It consumes the optional comma, requires the line to
        // end, and only then moves pos_ to the next line.
        comma = cursor.literal(",");
        if (!cursor.at_end()) return fail(error, cursor, "the end of the line after the value");
        ++pos_;
        return true;
    }

    // The elements of a rule list at `depth` tabs, each a multi-line object, up to the closing
    // bracket at depth - 1.
    bool rules_body(std::size_t depth, Node& array, bool& comma, LayoutError& error) {
        // Rules sit at `depth` tabs and their keys one tab deeper. For rules at five tabs, the
        // keys stand at six and the closing bracket at four, as in the grammar.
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
            // A comma after a rule's brace means another rule must follow. Without it, the next
            // line must hold the closing bracket.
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
        // Takes at least one member and accepts integers only. Which keys appear and how many is
        // checked later by check_schedule. The spacing is fixed: "{ " to open, ", " between
        // members, " }" to close.
        object.kind = Node::Kind::kObject;
        if (!cursor.literal("{ ")) return fail(error, cursor, "a time written `{ \"hours\": 9, \"minutes\": 30 }`");
        while (true) {
            Member member;
            member.value.line = pos_ + 1;
            member.value.kind = Node::Kind::kInteger;
            if (!cursor.string(member.key)) return fail(error, cursor, "a key of the time as a string");
            if (!cursor.literal(": ")) return fail(error, cursor, "a colon and one space after the key");
            if (!cursor.integer(member.value.number)) return fail(error, cursor, "a plain decimal integer");
            object.members.push_back(std::move(member));
            if (cursor.literal(", ")) continue;
            if (cursor.literal(" }")) return true;
            return fail(error, cursor, "a comma and a space, or a space and the closing brace of the time");
        }
    }

    // Any value written without whitespace outside strings, nested at most a few levels.
    bool compact_value(Cursor& cursor, Node& node, std::size_t depth, LayoutError& error) {
        // Nodes at depths 0 to 8 are accepted. A value nested a ninth level deep fails, which
        // keeps the recursion bounded on any line.
        constexpr std::size_t kMaxDepth = 8;
        const auto fail_here = [&](std::string expected) {
            error.column = cursor.column();
            // When the next character is a space or tab, this rule is reported in place of the
            // expected token, since whitespace is the likelier cause of the break.
            error.expected = cursor.peek(' ') || cursor.peek('\t') ? "no whitespace outside strings in a compact entry"
                                                                    : std::move(expected);
            return false;
        };
        node.line = error.line;
        if (depth > kMaxDepth) return fail_here("no deeper nesting");
        if (cursor.peek('"')) {
            node.kind = Node::Kind::kString;
            if (!cursor.string(node.text)) return fail_here("a string without escapes");
            return true;
        }
        if (cursor.boolean(node.flag)) {
            node.kind = Node::Kind::kBoolean;
            return true;
        }
        if (cursor.literal("{")) {
            node.kind = Node::Kind::kObject;
            // "{}" is accepted as an empty object, and likewise "[]" below. Duplicate keys are
            // kept in order for the later checks.
            if (cursor.literal("}")) return true;
            while (true) {
                Member member;
                if (!cursor.string(member.key)) return fail_here("a key as a string without escapes");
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
        // An integer is tried last, after every form that starts with a known character. Its kind
        // is set first, so on failure the node stays an integer while the error names every form
        // that was allowed.
        node.kind = Node::Kind::kInteger;
        if (cursor.integer(node.number)) return true;
        return fail_here("a string, a plain decimal integer, `true`, `false`, an object or an array");
    }

    // These are references to the caller's data. pos_ is the index of the line read by the
    // expanded-entry parser, and only that parser moves it.
    const std::vector<std::string_view>& lines_;
    Collector& out_;
    const std::set<std::size_t>& noted_;
    std::size_t pos_ = 0;
};

// Splits on LF only. A final LF adds no empty line, so "[\n]\n" and "[\n]" both give "[" and "]",
// and check_layout tests for the final newline separately. "a\n\nb" gives three lines, and empty
// text gives none.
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

std::vector<Entry> check_layout(std::string_view text, Collector& out) {
    const auto lines = split_lines(text);
    std::vector<Entry> entries;
    if (lines.empty()) {
        out.add("layout", "the document is empty");
        return entries;
    }
    // Lines whose whitespace is at fault are reported once, for that fault.
    std::set<std::size_t> noted;
    // Each line gets at most one whitespace finding. Its number goes into `noted`, so the reader
    // adds no layout finding on that line, even though it may fail to parse there.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t tabs = line.find_first_not_of('\t');
        // A space where the tabs end means indentation with a space. A line made only of tabs has
        // no such character and is caught by the trailing check below.
        if (tabs != std::string_view::npos && line[tabs] == ' ') {
            out.add("layout", "line " + ticked(i + 1) + ": indented with a space", i + 1);
            noted.insert(i + 1);
        } else if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
            out.add("layout", "line " + ticked(i + 1) + ": ends in a space or tab", i + 1);
            noted.insert(i + 1);
        }
    }
    if (lines.front() != "[") {
        out.add("layout", "line `1`: expected the opening bracket `[` alone", 1);
        noted.insert(1);
    }
    LayoutReader reader(lines, out, noted);
    const std::size_t closing = reader.read(entries);
    // With "]" at index 5 of 7 lines, closing + 2 is 7, the first line after the bracket. Only
    // that line is reported.
    if (closing == lines.size()) {
        out.add("layout", "the document has no closing bracket `]` on a line of its own");
    } else if (closing + 1 != lines.size()) {
        out.add("layout", "line " + ticked(closing + 2) + ": nothing may follow the closing bracket", closing + 2);
    } else if (!text.ends_with('\n')) {
        out.add("layout", "line " + ticked(lines.size()) + ": the closing bracket lacks the final newline", lines.size());
    }
    return entries;
}

// ---------------------------------------------------------------------------------------------
// Blocks: keys, their order, and the two blocks

struct BlockKey {
    // An optional key may be left out but, when present, must stand at its place in the order.
    std::string_view key;
    bool optional;
};

// The expanded block's keys in their required order. Only "token" may be left out.
constexpr std::array<BlockKey, 6> kExpandedKeys = {{{"name", false},
                                                    {"address", false},
                                                    {"token", true},
                                                    {"email", false},
                                                    {"googlePlaceId", false},
                                                    {"schedule", false}}};
// The compact block's keys in their required order. Only "phone" may be left out.
constexpr std::array<BlockKey, 5> kCompactKeys = {
    {{"name", false}, {"address", false}, {"email", false}, {"phone", true}, {"schedule", false}}};

// Walks the members and the expected keys together. Optional keys that do not match are skipped; a
// required key that does not match fails. Compact members name, address, email, schedule pass by
// skipping phone. A duplicate or unknown key fails, and so does an empty list, because required
// keys are left over.
template <std::size_t N>
bool keys_match(const std::vector<Member>& members, const std::array<BlockKey, N>& expected) {
    std::size_t j = 0;
    for (const Member& member : members) {
        while (j < N && expected[j].key != member.key && expected[j].optional) ++j;
        if (j == N || expected[j].key != member.key) return false;
        ++j;
    }
    for (; j < N; ++j) {
        if (!expected[j].optional) return false;
    }
    return true;
}

// Gives "none" for an object without members.
std::string key_list(const std::vector<Member>& members) {
    std::string list;
    for (const Member& member : members) list += (list.empty() ? "" : ", ") + ticked(member.key);
    return list.empty() ? "none" : list;
}

template <std::size_t N>
std::string key_list(const std::array<BlockKey, N>& expected) {
    std::string list;
    for (const BlockKey& key : expected) {
        list += (list.empty() ? "" : ", ") + ticked(key.key) + (key.optional ? " (optional)" : "");
    }
    return list;
}

// True only for an object whose member keys are exactly `keys`, in the same count and order. That
// lets callers index members[0] and members[1] directly afterwards.
bool exact_keys(const Node& node, std::initializer_list<std::string_view> keys) {
    if (node.kind != Node::Kind::kObject || node.members.size() != keys.size()) return false;
    return std::equal(keys.begin(), keys.end(), node.members.begin(),
                      [](std::string_view key, const Member& member) { return member.key == key; });
}

std::string entry_at(std::size_t number, std::size_t line) {
    return "entry " + ticked(number) + " at line " + ticked(line);
}

// Days missing from the schedule are not reported here. The "day rules" check and the roster's
// signature see the schedule only through the decoded records.
void check_schedule(const Node& schedule, const std::string& where, Collector& out) {
    if (schedule.kind != Node::Kind::kObject) {
        out.add("blocks", where + ": `schedule` holds no object");
        return;
    }
    // A day whose index is below this is out of order. A repeated day also lands here: week
    // indices 0, 2, 1 raise it to 3 and flag index 1, and a second index 0 would be flagged the
    // same way.
    std::size_t next_day = 0;  // the week index that the next day key may take at the earliest
    for (const Member& day : schedule.members) {
        const std::string at = where + ", line " + ticked(day.value.line) + ", " + ticked(day.key);
        const auto found = std::find(tests::kWeek.begin(), tests::kWeek.end(), day.key);
        if (found == tests::kWeek.end()) {
            out.add("blocks", at + ": not a day key");
            continue;
        }
        const auto index = static_cast<std::size_t>(found - tests::kWeek.begin());
        if (index < next_day) out.add("blocks", at + ": day keys out of week order");
        next_day = std::max(next_day, index + 1);

        const Node& value = day.value;
        // The member values are looked at only after the keys are exactly "closed" and "rules", in
        // that order. Otherwise the message lists the keys that were found.
        if (!exact_keys(value, {"closed", "rules"})) {
            out.add("blocks", at + ": keys " + (value.kind == Node::Kind::kObject ? key_list(value.members) : "none") +
                                  ", expected `closed`, `rules`");
            continue;
        }
        if (value.members[0].value.kind != Node::Kind::kBoolean) out.add("blocks", at + ": `closed` holds no boolean");
        const Node& rules = value.members[1].value;
        if (rules.kind != Node::Kind::kArray) {
            out.add("blocks", at + ": `rules` holds no array");
            continue;
        }
        for (std::size_t r = 0; r < rules.elements.size(); ++r) {
            const Node& rule = rules.elements[r];
            const std::string rule_at = at + ", rule " + ticked(r + 1);
            if (!exact_keys(rule, {"openingTime", "closingTime"})) {
                out.add("blocks", rule_at + ": keys " + (rule.kind == Node::Kind::kObject ? key_list(rule.members) : "none") +
                                      ", expected `openingTime`, `closingTime`");
                continue;
            }
            for (const Member& time : rule.members) {
                // Requires exactly "hours" then "minutes", both integers, for openingTime and for
                // closingTime.
                const bool sound = exact_keys(time.value, {"hours", "minutes"}) &&
                                   time.value.members[0].value.kind == Node::Kind::kInteger &&
                                   time.value.members[1].value.kind == Node::Kind::kInteger;
                if (!sound) {
                    out.add("blocks", rule_at + ", " + ticked(time.key) +
                                          ": expected the integer keys `hours`, `minutes` in this order");
                }
            }
        }
    }
}

// Expanded entries must all come before the compact ones. Broken entries still count for that
// order, but their keys and values are skipped, because their objects are incomplete.
void check_blocks(const std::vector<Entry>& entries, Collector& out) {
    bool compact_seen = false;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const Entry& entry = entries[k];
        const std::string where = entry_at(k + 1, entry.line);
        if (entry.layout == Layout::kCompact) {
            compact_seen = true;
        } else if (compact_seen) {
            out.add("blocks", where + ": an expanded entry after the compact block has begun");
        }
        if (!entry.sound) continue;
        const auto& members = entry.object.members;
        const bool expanded = entry.layout == Layout::kExpanded;
        // When the keys are wrong, the values are not checked. A misplaced "schedule" would
        // otherwise be reported a second time.
        if (expanded ? !keys_match(members, kExpandedKeys) : !keys_match(members, kCompactKeys)) {
            out.add("blocks", where + ": keys " + key_list(members) + ", expected " +
                                  (expanded ? key_list(kExpandedKeys) : key_list(kCompactKeys)) + " in this order");
            continue;
        }
        for (const Member& member : members) {
            if (member.key == "schedule") {
                check_schedule(member.value, where, out);
            } else if (member.value.kind != Node::Kind::kString) {
                out.add("blocks", where + ": " + ticked(member.key) + " holds no string");
            }
        }
    }
    // Reported for an empty document as well, since then no compact entry was seen.
    if (!compact_seen) out.add("blocks", "the document has no compact entry");
}

// ---------------------------------------------------------------------------------------------
// Field forms

// Non-empty text without a comma, without leading, trailing or doubled spaces.
bool is_words(std::string_view text) {
    // Looks only at plain spaces and commas, so tabs or other whitespace still pass. "Main
    // Street" fails on the doubled space, and "" fails as empty.
    return !text.empty() && text.front() != ' ' && text.back() != ' ' && text.find(',') == std::string_view::npos &&
           text.find("  ") == std::string_view::npos;
}

bool is_house_number(std::string_view text) {
    // Accepts 1 to 3 ASCII digits, optionally followed by one lowercase ASCII letter. "12a"
    // passes; "1234", "12A", "a12" and "12ab" fail.
    std::size_t digits = 0;
    while (digits < text.size() && is_ascii_digit(text[digits])) ++digits;
    if (digits < 1 || digits > 3) return false;
    const std::string_view rest = text.substr(digits);
    return rest.empty() || (rest.size() == 1 && rest[0] >= 'a' && rest[0] <= 'z');
}

bool is_postcode_town(std::string_view text) {
    // Five digits, one space, and a town of at least one character without digits, so "12345 Town"
    // passes. The `size() > 6` test guarantees that the town is not empty before the other tests
    // run.
    return text.size() > 6 && all_digits(text.substr(0, 5)) && text[5] == ' ' && is_words(text.substr(6)) &&
           !has_digit(text.substr(6));
}

// "Street 12a": a street name, a space, and a house number at the end.
bool is_street_number(std::string_view text) {
    // Splits at the last space, so "Long Street 12a" yields the street "Long Street" and the
    // number "12a".
    const auto space = text.rfind(' ');
    if (space == std::string_view::npos) return false;
    return is_words(text.substr(0, space)) && is_house_number(text.substr(space + 1));
}

// "Street 12a Place": a house number between the street and a district or place name.
bool is_street_number_place(std::string_view text) {
    if (!is_words(text)) return false;
    // Each word after a space is tried as the house number, and at least one word must follow it.
    // The first word is never tried. For "Street 12a Place", the word "12a" passes and "Place"
    // holds no digit.
    for (std::size_t space = text.find(' '); space != std::string_view::npos; space = text.find(' ', space + 1)) {
        const auto next = text.find(' ', space + 1);
        if (next == std::string_view::npos) break;
        if (is_house_number(text.substr(space + 1, next - space - 1)) && !has_digit(text.substr(next + 1))) return true;
    }
    return false;
}

// "(District)".
bool is_parenthesised(std::string_view text) {
    // The brackets must be the first and last characters. The inner text must be words, and
    // nothing, brackets included, may hold a digit.
    return text.size() > 2 && text.front() == '(' && text.back() == ')' && is_words(text.substr(1, text.size() - 2)) &&
           !has_digit(text);
}

bool is_place(std::string_view text) { return is_words(text) && !has_digit(text); }

// Splits only on comma plus space. A comma without the space stays inside a part, where is_words
// rejects it. Empty text yields one empty part.
std::vector<std::string_view> split_parts(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto comma = text.find(", ");
        parts.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 2);
    }
    return parts;
}

// The text after the fixed "+49 " is split at its first space into a prefix and a subscriber part.
// Any second space leaves the subscriber part not all digits, so the number fails.
bool is_phone(std::string_view text) {
    if (!text.starts_with("+49 ")) return false;
    text.remove_prefix(4);
    const auto space = text.find(' ');
    if (space == std::string_view::npos) return false;
    const std::string_view prefix = text.substr(0, space);
    const std::string_view subscriber = text.substr(space + 1);
    return (prefix.size() == 3 || prefix.size() == 4) && prefix.front() == '1' && all_digits(prefix) &&
           (subscriber.size() == 7 || subscriber.size() == 8) && all_digits(subscriber);
}

// Letters, digits, '-' and '_' only, so a padding '=' or a '.' fails. Empty text fails too.
bool is_base64url(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return is_ascii_letter(c) || is_ascii_digit(c) || c == '-' || c == '_';
    });
}

// Only the first two dots split the token. A third dot stays in the signature and fails
// is_base64url there.
bool is_token(std::string_view text) {
    const auto first = text.find('.');
    if (first == std::string_view::npos) return false;
    const auto second = text.find('.', first + 1);
    if (second == std::string_view::npos) return false;
    const std::string_view header = text.substr(0, first);
    const std::string_view payload = text.substr(first + 1, second - first - 1);
    const std::string_view signature = text.substr(second + 1);
    return is_base64url(header) && is_base64url(payload) && is_base64url(signature) && header.size() == 36 &&
           payload.size() >= 90 && payload.size() <= 115 && signature.size() == 43;
}

bool is_place_id(std::string_view text) { return text.size() == 27 && is_base64url(text); }

// ---------------------------------------------------------------------------------------------
// Record rules

void check_alias(const std::vector<JsonRestaurant>& records, const std::vector<std::string>& where,
                 const std::vector<std::optional<Layout>>& layouts, Collector& out) {
    // The domain of the first well-formed address becomes the reference. Malformed addresses
    // neither set it nor get compared against it.
    std::optional<std::string_view> domain;
    for (std::size_t k = 0; k < records.size(); ++k) {
        const std::string_view email = records[k].email;
        const auto at = email.find('@');
        // The first '@' must stand after index 5, so the tag between "info+" and '@' is not empty
        // ("info+@x" fails). There must be exactly one '@' and a non-empty domain. Digits, spaces,
        // non-ASCII bytes and any further '+' anywhere in the address all fail it.
        const bool form = email.starts_with("info+") && at != std::string_view::npos && at > 5 &&
                          email.find('@', at + 1) == std::string_view::npos && at + 1 < email.size() && is_ascii(email) &&
                          !has_digit(email) && email.find(' ') == std::string_view::npos &&
                          email.find('+', 5) == std::string_view::npos;
        if (!form) {
            out.add("alias", where[k] + ": " + quoted(email) + " is not `info+<tag>@<domain>` with a tag without digits");
            continue;
        }
        const std::string_view tag = email.substr(5, at - 5);
        const std::string_view this_domain = email.substr(at + 1);
        if (!domain) {
            domain = this_domain;
        } else if (this_domain != *domain) {
            out.add("alias", where[k] + ": domain " + quoted(this_domain) + " differs from the first entry's " + quoted(*domain));
        }
        // When the entries and records are not aligned, the layout is nullopt, so no tag is
        // checked at all. For "info+Tag@domain" the tag is "Tag", as substr(5, 8 - 5) gives.
        if (layouts[k] == Layout::kCompact) {
            const std::string expected = alias_tag(records[k].name);
            if (tag != expected) {
                out.add("alias", where[k] + ": tag " + quoted(tag) + " of " + quoted(records[k].name) + ", expected " +
                                     quoted(expected));
            }
        }
    }
}

void check_fields(const std::vector<JsonRestaurant>& records, const std::vector<std::string>& where, Collector& out) {
    for (std::size_t k = 0; k < records.size(); ++k) {
        const JsonRestaurant& record = records[k];
        if (!address_form(record.address)) {
            out.add("address", where[k] + ": " + quoted(record.address) + " has none of the four address forms");
        }
        // Phone and place id are checked only when present. Whether they are allowed at all in an
        // entry is decided by the "blocks" rule.
        if (record.phone && !is_phone(*record.phone)) {
            out.add("phone", where[k] + ": " + quoted(*record.phone) +
                                 " is not `+49`, a space, a prefix of `3` or `4` digits beginning with `1`, a space and "
                                 "`7` or `8` digits");
        }
        if (record.google_place_id && !is_place_id(*record.google_place_id)) {
            out.add("place id", where[k] + ": " + quoted(*record.google_place_id) +
                                    " is not `27` letters, digits, `-` or `_`");
        }
    }
}

// Works on the layout entries rather than the records, so the finding can name the token's own
// line. Only sound entries are checked, and a token that is not a string is reported as well.
void check_tokens(const std::vector<Entry>& entries, Collector& out) {
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (!entries[k].sound) continue;
        for (const Member& member : entries[k].object.members) {
            if (member.key != "token") continue;
            if (member.value.kind != Node::Kind::kString || !is_token(member.value.text)) {
                out.add("token", entry_at(k + 1, member.value.line) +
                                     ": the token is not three base64url segments of `36`, `90` to `115` and `43` "
                                     "characters joined by `.`");
            }
        }
    }
}

void check_day_rules(const std::vector<JsonRestaurant>& records, const std::vector<std::string>& where, Collector& out) {
    for (std::size_t k = 0; k < records.size(); ++k) {
        const JsonRestaurant& record = records[k];
        // Week order first, then any other key, so that findings come in a stable order.
        std::vector<std::pair<std::string_view, const DaySchedule*>> days;
        // Days in week order come first, then the other keys in the schedule's own order. For the
        // same schedule, findings therefore come out in the same order each run.
        for (std::string_view key : tests::kWeek) {
            if (const DaySchedule* day = record.schedule.find(key)) days.emplace_back(key, day);
        }
        for (const auto& [key, day] : record.schedule) {
            if (std::find(tests::kWeek.begin(), tests::kWeek.end(), key) == tests::kWeek.end()) days.emplace_back(key, &day);
        }
        for (const auto& [key, day] : days) {
            const std::string at = where[k] + " (" + record.name + "), " + ticked(key);
            // A closed day must have no rules, and an open day at least one. A day in neither
            // state passes.
            if (day->closed && !day->rules.empty()) {
                out.add("day rules", at + ": a closed day with " + ticked(day->rules.size()) + " rules");
            } else if (!day->closed && day->rules.empty()) {
                out.add("day rules", at + ": an open day without rules");
            }
        }
    }
}

void check_roster(const std::vector<JsonRestaurant>& records, const std::vector<std::string>& where,
                  const std::vector<std::optional<Layout>>& layouts, Collector& out) {
    // Holds the record indices of the compact block. They are matched to roster rows by position,
    // and the first compact record is compared with row 1.
    std::vector<std::size_t> compact;
    for (std::size_t k = 0; k < records.size(); ++k) {
        if (layouts[k] == Layout::kCompact) {
            compact.push_back(k);
        } else {
            for (const tests::Expected& row : tests::kRoster) {
                if (records[k].name == row.name) {
                    out.add("roster", where[k] + ": " + quoted(row.name) + " of the roster stands in the expanded block");
                }
            }
        }
    }
    // A count mismatch is reported once. The first min(compact, roster) pairs are still compared,
    // so a single missing entry also shows up as differences in the rows that follow.
    if (compact.size() != tests::kRoster.size()) {
        out.add("roster", "the compact block holds " + ticked(compact.size()) + " entries, the roster " +
                              ticked(tests::kRoster.size()) + " rows");
    }
    for (std::size_t i = 0; i < std::min(compact.size(), tests::kRoster.size()); ++i) {
        const JsonRestaurant& record = records[compact[i]];
        const tests::Expected& row = tests::kRoster[i];
        const std::string at = where[compact[i]] + ", roster row " + ticked(i + 1);
        const auto differs = [&](std::string_view field, std::string_view found, std::string_view expected) {
            out.add("roster", at + ": " + std::string(field) + " " + std::string(found) + ", the roster has " +
                                  std::string(expected));
        };
        if (record.name != row.name) differs("name", quoted(record.name), quoted(row.name));
        if (record.address != row.address) differs("address", quoted(record.address), quoted(row.address));
        if (record.email != row.email) differs("email", quoted(record.email), quoted(row.email));
        const auto phone_text = [](const auto& phone) { return phone ? quoted(*phone) : std::string("no phone"); };
        // Two absent phones count as equal. A phone present on only one side differs, and its
        // absence is shown as "no phone".
        const bool phone_equal = record.phone.has_value() == row.phone.has_value() && (!record.phone || *record.phone == *row.phone);
        if (!phone_equal) differs("phone", phone_text(record.phone), phone_text(row.phone));
        const tests::SignatureOrFault signature = tests::schedule_signature_or_fault(record.schedule);
        // When no signature can be built, the fault is reported in place of the schedule
        // comparison.
        if (!signature.ok()) {
            out.add("roster", at + ": the schedule has no signature: " + std::string(signature.fault));
        } else if (signature.signature != row.schedule) {
            differs("schedule", quoted(signature.signature), quoted(row.schedule));
        }
    }
}

}  // namespace

std::optional<AddressForm> address_form(std::string_view address) {
    const auto parts = split_parts(address);
    const auto town_at = [&](std::size_t i) { return i < parts.size() && is_postcode_town(parts[i]); };
    // The form is chosen by the number of ", " parts, and the town is tested in the part that form
    // assigns to it. "Street 12a, 12345 Town" has 2 parts, passes is_street_number and town_at(1),
    // and gives kStreetTown.
    switch (parts.size()) {
        case 1:
            if (town_at(0)) return AddressForm::kTown;
            break;
        case 2:
            if (is_street_number(parts[0]) && town_at(1)) return AddressForm::kStreetTown;
            break;
        case 3:
            if (is_place(parts[0]) && is_place(parts[1]) && town_at(2)) return AddressForm::kPlaceStreetTown;
            break;
        case 4:
            if ((is_street_number(parts[0]) || is_street_number_place(parts[0]) || is_parenthesised(parts[0])) &&
                town_at(1) && is_place(parts[2]) && parts[3] == "Germany") {
                return AddressForm::kStreetTownStateCountry;
            }
            break;
        default:
            break;
    }
    return std::nullopt;
}

std::string alias_tag(std::string_view name) {
    std::string tag;
    // Keeps ASCII letters and digits, maps the three two-byte sequences, and drops every other
    // byte. "Ab Cd-\xC3\xB6" gives "AbCdoe", and the two bytes of any other non-ASCII letter both
    // fall out.
    for (std::size_t i = 0; i < name.size(); ++i) {
        const std::string_view rest = name.substr(i);
        if (rest.starts_with("\xC3\xB6")) {  // ö
            tag += "oe";
            // Skips the second byte of the matched pair, since the loop's own increment moves past
            // the first.
            ++i;
        } else if (rest.starts_with("\xC3\x87")) {  // Ç
            tag += 'C';
            ++i;
        } else if (rest.starts_with("\xC4\x9F")) {  // ğ
            tag += 'g';
            ++i;
        } else if (is_ascii_letter(name[i]) || is_ascii_digit(name[i])) {
            tag += name[i];
        }
    }
    return tag;
}

std::vector<Finding> convention_findings(std::string_view text, const std::vector<JsonRestaurant>& records) {
    Collector out;
    // The text checks run first and need no records. The layout's entries then feed the "blocks"
    // rule, the tokens and, when aligned, the line of every record.
    check_encoding(text, out);
    const std::vector<Entry> entries = check_layout(text, out);
    check_blocks(entries, out);

    // Entries and records are paired by index only when their counts agree. Otherwise messages
    // name records by number alone, the compact tags are not checked, and the roster check does
    // not run.
    const bool aligned = entries.size() == records.size();
    if (!aligned) {
        out.add("layout", "the layout shows " + ticked(entries.size()) + " entries, the reader decoded " +
                              ticked(records.size()) + " records");
    }
    std::vector<std::string> where(records.size());
    std::vector<std::optional<Layout>> layouts(records.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
        where[k] = aligned ? entry_at(k + 1, entries[k].line) : "entry " + ticked(k + 1);
        if (aligned) layouts[k] = entries[k].layout;
    }
    if (aligned) check_roster(records, where, layouts, out);
    check_alias(records, where, layouts, out);
    check_fields(records, where, out);
    check_tokens(entries, out);
    check_day_rules(records, where, out);
    // Whatever the order of the checks above, finish groups findings by the order of kRules.
    // Within a rule, those with a line are sorted by it, and the rest keep the order of these
    // calls.
    return std::move(out).finish();
}

}  // namespace admin_cli::services::restaurant
