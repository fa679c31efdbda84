// The forms of findings for code review and CI: a SARIF 2.1.0 log, GitHub workflow commands and a GitLab Code
// Quality report, each written from the findings and their spans alone.
#include "document/annotations.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

#include "files/sha256.hpp"
#include "json/error.hpp"
#include "json/phrase.hpp"
#include "json/writer.hpp"

namespace admin_cli::document {

namespace {

using json::Layout;

// Any severity other than kError is reported at the SARIF level "warning".
std::string_view sarif_level(Rule rule) { return rule_severity(rule) == Severity::kError ? "error" : "warning"; }

// `path` as a URI: a relative path as a relative reference, an absolute one as a `file:` URI;
// every byte but the unreserved characters and `/` escaped as %XX, so that a space or `#` in a
// file name keeps the path as it is.
std::string uri_of(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = path.starts_with('/') ? "file://" : "";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                                c == '/';
        if (unreserved) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xF];
        }
    }
    return uri;
}

bool spans_lines(const Span& span) { return span.line != 0 && span.end_line != span.line; }

// `"tool"`: the driver, with every rule of the rule table.
void write_sarif_driver(json::ObjectWriter& run, const ToolInfo& tool) {
    auto tool_object = run.object("tool", Layout::kIndented);
    auto driver = tool_object.object("driver", Layout::kIndented);
    driver.member("name", tool.name).member("version", tool.version).member("informationUri", tool.information_uri);
    auto rules = driver.array("rules", Layout::kIndented);
    // A result's ruleIndex is its rule's enum value, so that index finds the rule's entry here
    // only because the rules are written in enum order from 0 up to kRuleCount - 1.
    for (std::size_t i = 0; i < kRuleCount; ++i) {
        const auto rule = static_cast<Rule>(i);
        auto entry = rules.object(Layout::kInline);
        entry.member("id", rule_id(rule));
        {
            auto text = entry.object("shortDescription", Layout::kInline);
            text.member("text", rule_description(rule));
        }
        entry.member("helpUri", rule_help_uri(tool.information_uri, rule));
        auto configuration = entry.object("defaultConfiguration", Layout::kInline);
        configuration.member("level", sarif_level(rule));
    }
}

// The result of finding `k` of `file`, whose fingerprint is `print`.
void write_sarif_result(json::ArrayWriter& results, const FileFindings& file, std::size_t k, std::string_view print) {
    const Finding& finding = file.findings[k];
    auto result = results.object(Layout::kInline);
    result.member("ruleId", rule_id(finding.rule))
        .member("ruleIndex", static_cast<std::size_t>(finding.rule))
        .member("level", sarif_level(finding.rule));
    {
        auto message = result.object("message", Layout::kInline);
        message.member("text", finding.message);
    }
    {
        auto locations = result.array("locations", Layout::kInline);
        auto location = locations.object(Layout::kInline);
        auto physical = location.object("physicalLocation", Layout::kInline);
        {
            auto artifact = physical.object("artifactLocation", Layout::kInline);
            artifact.member("uri", uri_of(file.path));
        }
        const Span& span = finding.span;
        if (span.line != 0) {
            auto region = physical.object("region", Layout::kInline);
            region.member("startLine", span.line)
                .member("startColumn", span.column)
                .member("endLine", span.end_line)
                .member("endColumn", span.end_column);
        }
    }
    auto partial = result.object("partialFingerprints", Layout::kInline);
    partial.member("registryFinding/v1", print);
}

}  // namespace

// Each key joins path, rule id, span text, the message without its digits, and a count, with NUL
// bytes between them, so that path "a" with rule "bc" cannot collide with path "ab" with rule "c".
std::vector<std::string> fingerprints(const FileFindings& file) {
    std::vector<std::string> prints;
    prints.reserve(file.findings.size());
    std::map<std::string, std::size_t> seen;
    for (const Finding& finding : file.findings) {
        const Span& span = finding.span;
        std::string key(file.path);
        key += '\0';
        key += rule_id(finding.rule);
        key += '\0';
        // The span's text is used only when its offsets are ordered and inside the file's text;
        // otherwise that field is empty.
        if (span.line != 0 && span.offset <= span.end_offset && span.end_offset <= file.text.size())
            key += file.text.substr(span.offset, span.end_offset - span.offset);
        key += '\0';
        // Line and entry numbers in a message move with unrelated lines; the rest says what broke.
        for (const char c : finding.message) {
            if (c < '0' || c > '9') key += c;
        }
        // The count is taken before the increment, so the first finding with a key gets 0 and an
        // equal later one in the same file gets 1, which keeps their hashes apart.
        const std::size_t before = seen[key]++;
        key += '\0';
        key += std::to_string(before);
        prints.push_back(files::sha256_hex(key));
    }
    return prints;
}

std::string sarif_log(std::span<const FileFindings> files, const ToolInfo& tool) {
    std::string out;
    {
        // The scope closes the log writer before the final line break is appended.
        json::ObjectWriter log(out, Layout::kIndented);
        log.member("$schema", "https://json.schemastore.org/sarif-2.1.0.json").member("version", "2.1.0");
        auto runs = log.array("runs", Layout::kIndented);
        auto run = runs.object(Layout::kIndented);
        write_sarif_driver(run, tool);
        run.member("columnKind", "unicodeCodePoints");
        auto results = run.array("results", Layout::kIndented);
        for (const FileFindings& file : files) {
            // Fingerprints are computed per file, because their counts tell apart only findings of
            // the same file.
            const std::vector<std::string> prints = fingerprints(file);
            for (std::size_t k = 0; k < file.findings.size(); ++k) write_sarif_result(results, file, k, prints[k]);
        }
    }
    out += '\n';
    return out;
}

std::string github_escaped(std::string_view text, bool property) {
    // A job log is a terminal: the text between line breaks is shown as every text from outside is,
    // and the line breaks, which the toolkit keeps, are escaped as it escapes them.
    std::string escaped;
    while (!text.empty()) {
        // When neither CR nor LF is present, find_first_of returns npos and min clamps it to the
        // size, so the whole rest is one segment.
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        for (const char c : json::displayable(text.substr(0, end))) {
            switch (c) {
                // '%' is escaped first, so a literal "%0A" in the text comes out as "%250A" and is
                // not read as an escaped line break.
                case '%': escaped += "%25"; break;
                // A property value also escapes ':' and ',', since these end a property: "a:b,c"
                // becomes "a%3Ab%2Cc".
                case ':': escaped += property ? "%3A" : ":"; break;
                case ',': escaped += property ? "%2C" : ","; break;
                default: escaped += c;
            }
        }
        if (end == text.size()) break;
        // Each break character is escaped separately and then dropped, so "a\r\nb" becomes
        // "a%0D%0Ab" (the empty segment between CR and LF adds nothing).
        escaped += text[end] == '\r' ? "%0D" : "%0A";
        text.remove_prefix(end + 1);
    }
    return escaped;
}

std::string github_commands(std::span<const FileFindings> files) {
    std::string out;
    // Both arrays are indexed by the severity's enum value.
    std::array<std::size_t, 2> shown{};
    std::array<std::size_t, 2> more{};
    for (const FileFindings& file : files) {
        for (const Finding& finding : file.findings) {
            const Severity severity = rule_severity(finding.rule);
            const auto index = static_cast<std::size_t>(severity);
            // After kGithubPerSeverity (10) commands of one severity, later findings of that
            // severity are only counted: 13 errors give 10 commands and a count of 3.
            if (shown[index] == kGithubPerSeverity) {
                ++more[index];
                continue;
            }
            ++shown[index];
            const Span& span = finding.span;
            out += "::" + std::string(severity_name(severity)) + " file=" + github_escaped(file.path, true);
            if (span.line != 0) {
                out += ",line=" + std::to_string(span.line);
                if (!spans_lines(span)) out += ",col=" + std::to_string(span.column);
                out += ",endLine=" + std::to_string(span.end_line);
                if (!spans_lines(span)) out += ",endColumn=" + std::to_string(span.end_column);
            }
            out += ",title=" + github_escaped(rule_id(finding.rule), true) +
                   "::" + github_escaped(finding.message, false) + "\n";
        }
    }
    const std::size_t errors = more[static_cast<std::size_t>(Severity::kError)];
    const std::size_t warnings = more[static_cast<std::size_t>(Severity::kWarning)];
    // The notice is written only when some finding was held back, and its text is escaped as a
    // message, not as a property.
    if (errors + warnings != 0) {
        out += "::notice::" +
               github_escaped(json::ticked(errors + warnings) + " more findings not shown (" + json::ticked(errors) +
                                  " errors, " + json::ticked(warnings) + " warnings)",
                              false) +
               "\n";
    }
    return out;
}

std::string gitlab_report(std::span<const FileFindings> files) {
    std::string out;
    {
        // The array writer is scoped so that it closes before the line break is appended.
        json::ArrayWriter report(out, Layout::kIndented);
        for (const FileFindings& file : files) {
            const std::vector<std::string> prints = fingerprints(file);
            for (std::size_t k = 0; k < file.findings.size(); ++k) {
                const Finding& finding = file.findings[k];
                auto issue = report.object(Layout::kInline);
                issue.member("description", finding.message)
                    .member("check_name", rule_id(finding.rule))
                    .member("fingerprint", prints[k])
                    .member("severity", rule_severity(finding.rule) == Severity::kError ? "major" : "minor");
                auto location = issue.object("location", Layout::kInline);
                location.member("path", file.path);
                auto lines = location.object("lines", Layout::kInline);
                lines.member("begin", finding.span.line == 0 ? std::uint32_t{1} : finding.span.line);
            }
        }
    }
    out += '\n';
    return out;
}

}  // namespace admin_cli::document
