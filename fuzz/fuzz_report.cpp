// Fuzz target: arbitrary check names, outputs and stop messages through every report form. Each
// JSON line must parse as one object and each JUnit document must be well-formed XML, with the
// input's texts intact: kept, escaped, or (invalid UTF-8, characters XML cannot hold) replaced by
// U+FFFD character for character, never cut.
//
// Input: one byte of settings, then fields separated by NUL bytes, three per check: its name, its
// captured output and its message. The length of a check's name picks how it ended.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "json/reader.hpp"
#include "json/utf8.hpp"
#include "runner/report.hpp"

namespace {

namespace runner = admin_cli::runner;
namespace json = admin_cli::json;
namespace utf8 = admin_cli::json::utf8;
using admin_cli::fuzz::require;

// The number of checks is capped, so fields past the first 64 triples are ignored.
constexpr std::size_t kMaxChecks = 64;

bool xml_allowed(char32_t c) {
    // These are the character ranges XML 1.0 allows: surrogates, U+FFFE, U+FFFF and C0 controls
    // other than TAB, LF and CR are excluded.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// `text` with every byte that starts no UTF-8 character, and under `xml` every character that XML
// cannot hold and every control character but TAB, LF and CR (DEL and C1 too, which XML allows),
// replaced by U+FFFD: what a reader of the report gets back.
std::string as_read_back(std::string_view text, bool xml) {
    std::string out;
    utf8::for_each_character(text, [&](const utf8::Character& c, std::string_view bytes) {
        // DEL and C1 (0x7F–0x9F) count as control characters, and they are replaced only under
        // xml. In JSON mode a valid control character is kept as it is.
        const bool control = c.code_point >= 0x7F && c.code_point <= 0x9F;
        // Each character either keeps its original bytes or becomes one U+FFFD. For example,
        // "\x01" is kept in JSON mode and becomes U+FFFD in XML mode.
        out += c.valid && (!xml || (xml_allowed(c.code_point) && !control)) ? bytes : utf8::kReplacement;
    });
    return out;
}

// A small strict XML reader: elements, attributes in double quotes, character data and the
// references &lt; &gt; &amp; &quot; &apos; &#N; &#xH;. Aborts on anything else.
struct XmlNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;  // the character data directly inside, references resolved
    std::vector<XmlNode> children;

    // A linear search that returns the first attribute with that name, or null when there is none.
    const std::string* attribute(std::string_view key) const {
        for (const auto& [name, value] : attributes) {
            if (name == key) return &value;
        }
        return nullptr;
    }
};

// A recursive descent reader in which every deviation aborts through require, so a returned node
// means the text fit this grammar. Comments, CDATA, processing instructions and DOCTYPE are all
// refused.
class XmlReader {
public:
    explicit XmlReader(std::string_view text) : text_(text) {}

    XmlNode document() {
        // Every raw character is checked before parsing, so markup and text alike must be valid
        // UTF-8 that XML can hold. Characters produced by references are checked separately in
        // reference.
        utf8::for_each_character(text_, [](const utf8::Character& c, std::string_view) {
            require(c.valid, "JUnit: invalid UTF-8");
            require(xml_allowed(c.code_point), "JUnit: a character that XML cannot hold");
        });
        constexpr std::string_view kProlog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        // The declaration must match byte for byte, including its newline. Whitespace after the
        // root element is skipped before the end is required.
        require(text_.substr(0, kProlog.size()) == kProlog, "JUnit: no XML declaration");
        at_ = kProlog.size();
        XmlNode root = element();
        skip_space();
        require(at_ == text_.size(), "JUnit: content after the root element");
        return root;
    }

private:
    // substr stops at the end of the text, so a pattern that runs past the end compares shorter
    // and fails.
    bool at(std::string_view s) const { return text_.substr(at_, s.size()) == s; }
    char next() {
        // Every loop that reads through next aborts at the end of the text instead of running past
        // it.
        require(at_ < text_.size(), "JUnit: unexpected end");
        return text_[at_++];
    }
    void skip_space() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\t' || text_[at_] == '\r')) {
            ++at_;
        }
    }
    std::string name() {
        std::size_t start = at_;
        while (at_ < text_.size()) {
            char c = text_[at_];
            bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            // The first character must be a letter or an underscore, and digits, '-' and '.' are
            // allowed only after it. For example, "9a" gives a missing name, and a name with ':'
            // stops at the colon.
            if (!letter && !(at_ > start && ((c >= '0' && c <= '9') || c == '-' || c == '.'))) break;
            ++at_;
        }
        require(at_ > start, "JUnit: missing name");
        return std::string(text_.substr(start, at_ - start));
    }
    // After the `&`: one reference, resolved into `out`.
    void reference(std::string& out) {
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
        for (const auto& [word, c] : kNamed) {
            if (at(word)) {
                at_ += word.size();
                out += c;
                return;
            }
        }
        // Anything other than the five named references must be numeric.
        require(next() == '#', "JUnit: unknown entity");
        const bool hex = at("x");
        if (hex) ++at_;
        std::uint32_t code = 0;
        std::size_t digits = 0;
        for (char c; (c = next()) != ';';) {
            int digit = c >= '0' && c <= '9'          ? c - '0'
                        : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                      : -1;
            // At most 8 digits keeps code within uint32_t: 0xFFFFFFFF and 99999999 both fit.
            require(digit >= 0 && ++digits <= 8, "JUnit: bad character reference");
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        }
        // An empty reference such as "&#;" fails, as does any code XML cannot hold, such as "&#0;"
        // or "&#xD800;".
        require(digits > 0 && xml_allowed(code), "JUnit: character reference to a character XML cannot hold");
        admin_cli::json::utf8::append(out, code);
    }
    XmlNode element() {
        require(next() == '<', "JUnit: expected a tag");
        XmlNode node;
        node.name = name();
        while (true) {
            skip_space();
            if (at("/>")) {
                at_ += 2;
                return node;
            }
            if (at(">")) {
                ++at_;
                break;
            }
            std::string key = name();
            require(node.attribute(key) == nullptr, "JUnit: repeated attribute");
            // The "=" and the opening quote must directly follow the attribute name, with no
            // spaces between them.
            require(next() == '=' && next() == '"', "JUnit: attribute without a quoted value");
            std::string value;
            for (char c; (c = next()) != '"';) {
                // A raw '<' is refused inside a value, '&' starts a reference, and everything
                // else, '>' included, is kept as it is.
                require(c != '<', "JUnit: raw < in an attribute");
                if (c == '&') {
                    reference(value);
                } else {
                    value += c;
                }
            }
            node.attributes.emplace_back(std::move(key), std::move(value));
        }
        while (true) {
            require(at_ < text_.size(), "JUnit: unclosed element");
            // "</" is tested before "<" because "<" also matches the start of an end tag.
            if (at("</")) {
                at_ += 2;
                // The end tag must repeat the start tag's name, and spaces may come before its
                // '>'.
                require(name() == node.name, "JUnit: end tag does not match");
                skip_space();
                require(next() == '>', "JUnit: bad end tag");
                return node;
            }
            if (at("<")) {
                node.children.push_back(element());
                continue;
            }
            char c = next();
            if (c == '&') {
                reference(node.text);
            } else {
                // Character data from before, between and after child elements is joined into one
                // string in text.
                node.text += c;
            }
        }
    }

    // The reader only views the text, so the caller's string must outlive it.
    std::string_view text_;
    std::size_t at_ = 0;
};

struct Line {
    // Only string members are kept, and other values are skipped.
    std::vector<std::pair<std::string, std::string>> strings;  // the string members, decoded

    // When a key repeats, get returns the first value.
    const std::string* get(std::string_view key) const {
        for (const auto& [name, value] : strings) {
            if (name == key) return &value;
        }
        return nullptr;
    }
};

// One JSON report line: exactly one object, its string members decoded.
Line json_line(std::string_view text) {
    json::Reader reader(text);
    Line line;
    require(reader.enter_object(), "JSON: a line is not an object");
    bool more = false;
    json::StringToken key;
    for (bool first = true;; first = false) {
        // first is true only on the first round. A false more means the object has closed.
        require(reader.next_key(first, more, key), "JSON: bad member");
        if (!more) break;
        require(reader.colon(), "JSON: no colon");
        std::string name;
        // The key token is decoded so that escaped keys compare as plain text.
        json::Reader::decode(key, name);
        json::Kind kind{};
        require(reader.peek(kind), "JSON: no value");
        if (kind == json::Kind::kString) {
            std::string value;
            require(reader.read_string(value), "JSON: bad string");
            line.strings.emplace_back(std::move(name), std::move(value));
        } else {
            require(reader.skip_value(), "JSON: bad value");
        }
    }
    // finish must succeed, so anything after the object fails the line.
    require(reader.finish(), "JSON: more than one value on a line");
    return line;
}

struct Input {
    std::uint8_t settings = 0;
    std::vector<std::string> fields;
};

Input split(const std::uint8_t* data, std::size_t size) {
    Input input;
    // Empty input gives settings 0 and no fields. Any other input gives at least one field,
    // possibly empty.
    if (size == 0) return input;
    input.settings = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    while (true) {
        std::size_t cut = rest.find('\0');
        // For example, the settings byte followed by "a\0b\0c" gives three fields, which make one
        // check.
        input.fields.emplace_back(rest.substr(0, cut));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    return input;
}

std::string last_segment(std::string_view name) {
    // The part after the last "::" is kept, so "a::b::c" gives "c", and a name with no "::" is
    // kept whole.
    std::size_t cut = name.rfind("::");
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 2));
}

void check_json(std::string_view out, const std::vector<runner::CheckResult>& results, const runner::RunStart& start,
                bool show_output) {
    std::vector<Line> lines;
    while (!out.empty()) {
        std::size_t end = out.find('\n');
        // Every line, the last included, must end in '\n', and each must parse as one object.
        require(end != std::string_view::npos, "JSON: last line without a line break");
        lines.push_back(json_line(out.substr(0, end)));
        out.remove_prefix(end + 1);
    }
    const std::string* seed = lines.empty() ? nullptr : lines.front().get("shuffle_seed");
    // When a seed is set, the first line must carry it as a decimal string; otherwise that line
    // must have no shuffle_seed member.
    require(start.shuffle_seed ? seed != nullptr && *seed == std::to_string(*start.shuffle_seed) : seed == nullptr,
            "JSON: shuffle seed not given back as its decimal string");
    std::size_t k = 0;
    for (const Line& line : lines) {
        const std::string* event = line.get("event");
        // Only lines with type "test" and event "finished" are matched to results, in the order
        // results is given.
        if (line.get("type") == nullptr || *line.get("type") != "test" || event == nullptr || *event != "finished") {
            continue;
        }
        require(k < results.size(), "JSON: more results than checks");
        const runner::CheckResult& result = results[k++];
        const std::string* name = line.get("name");
        require(name != nullptr && *name == as_read_back(result.check->name, false), "JSON: name changed");
        const std::string* message = line.get("message");
        // A message is expected only for a check that did not pass and whose message is non-empty,
        // so ignored checks with a message must carry it too.
        if (result.verdict != runner::Verdict::kOk && !result.message.empty()) {
            require(message != nullptr && *message == as_read_back(result.message, false), "JSON: message changed");
        } else {
            require(message == nullptr, "JSON: message of a passed check");
        }
        const std::string* output = line.get("stdout");
        const std::string shown = result.shown_output(runner::Texts::kAsGiven);
        // Output is shown for failed checks always and for passed checks only with show_output.
        // Ignored checks never show it.
        const bool show =
            result.verdict == runner::Verdict::kFailed || (result.verdict == runner::Verdict::kOk && show_output);
        if (show && !shown.empty()) {
            require(output != nullptr && *output == as_read_back(shown, false), "JSON: output changed");
        } else {
            require(output == nullptr, "JSON: output that is not to be shown");
        }
    }
    // Every result must have been matched by exactly one finished line.
    require(k == results.size(), "JSON: a result is missing");
}

void check_junit(std::string_view out, std::vector<const runner::CheckResult*> table_order, bool show_output) {
    const XmlNode root = XmlReader(out).document();
    // The root must be testsuites with exactly one child. In the suite, children other than
    // testcase are ignored.
    require(root.name == "testsuites" && root.children.size() == 1, "JUnit: not one testsuite in testsuites");
    const XmlNode& suite = root.children.front();
    std::vector<const XmlNode*> cases;
    for (const auto& child : suite.children) {
        if (child.name == "testcase") cases.push_back(&child);
    }
    // Test cases are compared in table order, whatever order the checks finished in.
    require(cases.size() == table_order.size(), "JUnit: a test case is missing");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const runner::CheckResult& result = *table_order[i];
        const XmlNode& testcase = *cases[i];
        const std::string* name = testcase.attribute("name");
        require(name != nullptr && *name == as_read_back(last_segment(result.check->name), true),
                "JUnit: test case name changed or out of table order");
        const XmlNode* failure = nullptr;
        const XmlNode* output = nullptr;
        for (const auto& child : testcase.children) {
            // When more than one failure, error or system-out child is present, the last of each
            // kind is the one compared.
            if (child.name == "failure" || child.name == "error") failure = &child;
            if (child.name == "system-out") output = &child;
        }
        if (result.verdict == runner::Verdict::kFailed) {
            require(failure != nullptr && failure->name == (result.is_error() ? "error" : "failure"),
                    "JUnit: failure element missing or of the wrong kind");
            const std::string* message = failure->attribute("message");
            require(message != nullptr && *message == as_read_back(result.message, true), "JUnit: message changed");
            require(failure->text == as_read_back(runner::stop_report(result), true), "JUnit: stop report changed");
        } else {
            require(failure == nullptr, "JUnit: failure element of a check that did not fail");
        }
        const bool show =
            result.verdict == runner::Verdict::kFailed || (result.verdict == runner::Verdict::kOk && show_output);
        // JUnit keys its output on captured and the raw output, where JSON uses shown_output.
        if (show && result.captured && !result.output.empty()) {
            require(output != nullptr && output->text == as_read_back(result.output, true), "JUnit: output changed");
        } else {
            require(output == nullptr, "JUnit: output that is not to be shown");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input input = split(data, size);
    // For example, 7 fields give min(64, 2) = 2 checks, and the seventh field is ignored.
    const std::size_t count = std::min(kMaxChecks, input.fields.size() / 3);
    // Both vectors are sized once and never resized, so the result.check pointers into table stay
    // valid.
    std::vector<runner::CheckDescriptor> table(count);
    std::vector<runner::CheckResult> results(count);  // in table order
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = input.fields[3 * i];
        table[i].name = name;
        table[i].source_file = "src/fuzz.cpp";
        table[i].start_line = static_cast<std::uint32_t>(i + 1);
        runner::CheckResult& result = results[i];
        result.check = &table[i];
        result.position = i;
        result.output = input.fields[3 * i + 1];
        // Settings bit 0x10 clear means the output counts as captured.
        result.captured = (input.settings & 0x10) == 0;
        // i/7 gives seconds that are not round numbers for the reports that print time.
        result.seconds = static_cast<double>(i) / 7;
        const std::string& message = input.fields[3 * i + 2];
        result.thread_id = 1;
        auto fail = [&](runner::Ending ending) {
            result.verdict = runner::Verdict::kFailed;
            result.ending = ending;
            result.message = message;
            result.failure = runner::Failure{message, std::nullopt, {"src/fuzz.cpp", 1, 1}, {}};
        };
        // The sum picks how the check ended. For example, a name "ab" at i = 0 gives 2, which is
        // thrown, and at i = 1 gives 3, which is a failure text.
        switch ((name.size() + i) % 5) {
            case 0: break;
            case 1: fail(runner::Ending::kStopped); break;
            case 2: fail(runner::Ending::kThrown); break;
            case 3: fail(runner::Ending::kFailureText); break;
            default:
                result.verdict = runner::Verdict::kIgnored;
                result.message = message;
                // Ignored checks keep their message but lose their output.
                result.output.clear();
                break;
        }
    }
    // Finishing order: table order, or (settings bit 0x20) the reverse.
    std::vector<const runner::CheckResult*> table_order;
    // These pointers point into results, which is not changed afterward.
    for (const auto& result : results) table_order.push_back(&result);
    // JSON lines follow this finishing order, so check_json gets finishing while check_junit gets
    // table order.
    std::vector<runner::CheckResult> finishing(results.begin(), results.end());
    if ((input.settings & 0x20) != 0) std::reverse(finishing.begin(), finishing.end());

    runner::RunStart start{count, 0, std::nullopt};
    // Settings are at most 255, so the seed is at least 2^64 − 256. For example, settings 0x08
    // give 18446744073709551607, which tests the decimal form at the top of the 64-bit range.
    if ((input.settings & 0x08) != 0) start.shuffle_seed = UINT64_MAX - input.settings;
    runner::RunEnd end;
    for (const auto& result : results) {
        if (result.verdict == runner::Verdict::kOk) ++end.passed;
        if (result.verdict == runner::Verdict::kFailed) ++end.failed;
        if (result.verdict == runner::Verdict::kIgnored) ++end.ignored;
    }
    end.seconds = 1.5;

    for (runner::Format format :
         {runner::Format::kPretty, runner::Format::kTerse, runner::Format::kJson, runner::Format::kJunit}) {
        runner::ReportSettings settings;
        settings.format = format;
        settings.show_output = (input.settings & 0x01) != 0;
        settings.report_time = (input.settings & 0x02) != 0;
        settings.sequential = (input.settings & 0x04) != 0;
        settings.suite_name = "fuzz_report";
        std::string out;
        runner::Console console(out);
        auto report = runner::make_report(settings, console);
        report->run_started(start);
        for (const auto& result : finishing) {
            // Ignored checks are reported only as finished, never as started.
            if (result.verdict != runner::Verdict::kIgnored) report->check_started(*result.check);
            report->check_finished(result);
        }
        report->run_finished(end);
        if (format == runner::Format::kJson) check_json(out, finishing, start, settings.show_output);
        if (format == runner::Format::kJunit) check_junit(out, table_order, settings.show_output);
    }
    return 0;
}
