// The report formats (pretty, terse, JSON lines, JUnit XML) and the escaping they share.
#include "runner/report.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "runner/capture.hpp"

namespace admin_cli::runner {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Calls `emit(code_point, bytes)` for each well-formed UTF-8 sequence of `text` (no overlong forms,
// no surrogates, nothing above U+10FFFF), and `emit(kInvalid, byte)` for each byte that starts none.
template <class Emit>
void for_each_code_point(std::string_view text, Emit emit) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b0 < 0x80) {
            length = 1;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            if (b0 == 0xE0) low = 0xA0;
            if (b0 == 0xED) high = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            if (b0 == 0xF0) low = 0x90;
            if (b0 == 0xF4) high = 0x8F;
        }
        bool valid = length != 0 && i + length <= text.size();
        if (valid && length > 1) {
            auto b1 = static_cast<unsigned char>(text[i + 1]);
            valid = b1 >= low && b1 <= high;
            for (std::size_t k = 2; valid && k < length; ++k) valid = continuation(static_cast<unsigned char>(text[i + k]));
        }
        if (!valid) {
            emit(kInvalid, text.substr(i, 1));
            ++i;
            continue;
        }
        char32_t code_point = length == 1 ? b0 : (b0 & (0xFF >> (length + 1)));
        for (std::size_t k = 1; k < length; ++k) {
            code_point = (code_point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        emit(code_point, text.substr(i, length));
        i += length;
    }
}

bool xml_allowed(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

std::string xml_escape(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for_each_code_point(text, [&](char32_t c, std::string_view bytes) {
        if (c == kInvalid || !xml_allowed(c)) {
            out += kReplacement;
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '&') {
            out += "&amp;";
        } else if (attribute && c == '"') {
            out += "&quot;";
        } else if (attribute && c == '\t') {
            out += "&#9;";
        } else if (attribute && c == '\n') {
            out += "&#10;";
        } else if (attribute && c == '\r') {
            out += "&#13;";
        } else if (!attribute && c == '\r') {
            out += "&#13;";  // a raw CR in character data would be read back as LF
        } else {
            out += bytes;
        }
    });
    return out;
}

std::string plural(std::size_t count, std::string_view noun) {
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

// "services::restaurant::tests::name" -> {"services.restaurant.tests", "name"}.
std::pair<std::string, std::string> split_name(std::string_view name, std::string_view fallback_class) {
    auto cut = name.rfind("::");
    if (cut == std::string_view::npos) return {std::string(fallback_class), std::string(name)};
    std::string module;
    std::string_view path = name.substr(0, cut);
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path.compare(i, 2, "::") == 0) {
            module += '.';
            ++i;
        } else {
            module += path[i];
        }
    }
    return {module, std::string(name.substr(cut + 2))};
}

std::string_view verdict_word(Verdict verdict) {
    switch (verdict) {
        case Verdict::kOk: return "ok";
        case Verdict::kFailed: return "FAILED";
        case Verdict::kIgnored: return "ignored";
    }
    return "?";
}

Style verdict_style(Verdict verdict) {
    switch (verdict) {
        case Verdict::kOk: return Style::kOk;
        case Verdict::kFailed: return Style::kFailed;
        case Verdict::kIgnored: return Style::kIgnored;
    }
    return Style::kPlain;
}

// The pretty and terse console reports: both print as events come.
class ConsoleReport final : public Report {
public:
    ConsoleReport(const ReportSettings& settings, Console& console) : settings_(settings), console_(console) {}

    void run_started(const RunStart& start) override {
        std::string line = "\nrunning " + plural(start.selected, "test");
        if (start.shuffle_seed) line += " (shuffle seed: " + std::to_string(*start.shuffle_seed) + ")";
        console_.write(line + "\n");
    }

    void check_started(const CheckDescriptor& check) override {
        if (terse() || !settings_.sequential) return;
        console_.write("test " + std::string(check.name) + " ... ");
        open_line_ = &check;
    }

    void check_finished(const CheckResult& result) override {
        if (terse()) {
            static constexpr std::string_view kMarks[] = {".", "F", "i"};
            console_.write(kMarks[static_cast<int>(result.verdict)], verdict_style(result.verdict));
            any_mark_ = true;
        } else {
            if (open_line_ != result.check) console_.write("test " + std::string(result.check->name) + " ... ");
            open_line_ = nullptr;
            console_.write(verdict_word(result.verdict), verdict_style(result.verdict));
            std::string rest;
            if (result.verdict == Verdict::kIgnored && !result.message.empty()) rest += ", " + result.message;
            if (settings_.report_time && result.verdict != Verdict::kIgnored) {
                rest += " <" + seconds_text(result.seconds, 3) + "s>";
            }
            console_.write(rest + "\n");
        }
        if (result.verdict == Verdict::kFailed) failures_.push_back(result);
        if (result.verdict == Verdict::kOk && settings_.show_output) successes_.push_back(result);
    }

    void run_finished(const RunEnd& end) override {
        if (any_mark_) console_.write("\n");
        if (!successes_.empty()) write_block("successes", successes_);
        if (!failures_.empty()) write_block("failures", failures_);
        console_.write("\ntest result: ");
        console_.write(end.failed == 0 ? "ok" : "FAILED", end.failed == 0 ? Style::kOk : Style::kFailed);
        console_.write(". " + std::to_string(end.passed) + " passed; " + std::to_string(end.failed) + " failed; " +
                       std::to_string(end.ignored) + " ignored; 0 measured; " + std::to_string(end.filtered_out) +
                       " filtered out; finished in " + seconds_text(end.seconds, 2) + "s\n\n");
    }

private:
    bool terse() const { return settings_.format == Format::kTerse; }

    // `results` are in finishing order; the closing list is sorted by name.
    void write_block(std::string_view title, const std::vector<CheckResult>& results) {
        std::string text = "\n" + std::string(title) + ":\n";
        std::string sections;
        for (const auto& result : results) {
            std::string output = result.shown_output();
            if (output.empty()) continue;
            sections += "---- " + std::string(result.check->name) + " stdout ----\n" + output + "\n";
        }
        if (!sections.empty()) text += "\n" + sections;
        std::vector<std::string_view> names;
        for (const auto& result : results) names.push_back(result.check->name);
        std::sort(names.begin(), names.end());
        text += "\n" + std::string(title) + ":\n";
        for (auto name : names) text += "    " + std::string(name) + "\n";
        console_.write(text);
    }

    ReportSettings settings_;
    Console& console_;
    const CheckDescriptor* open_line_ = nullptr;
    bool any_mark_ = false;
    std::vector<CheckResult> failures_;
    std::vector<CheckResult> successes_;
};

// JSON lines: one object per event, collected and written when the run finishes.
class JsonReport final : public Report {
public:
    JsonReport(const ReportSettings& settings, Console& console) : settings_(settings), console_(console) {}

    void run_started(const RunStart& start) override {
        std::string line = R"({"type":"suite","event":"started","test_count":)" + std::to_string(start.selected) +
                           R"(,"filtered_out":)" + std::to_string(start.filtered_out);
        if (start.shuffle_seed) line += R"(,"shuffle_seed":)" + std::to_string(*start.shuffle_seed);
        lines_ += line + "}\n";
    }

    void check_started(const CheckDescriptor& check) override {
        lines_ += R"({"type":"test","event":"started","name":)" + json_string(check.name) + "}\n";
    }

    void check_finished(const CheckResult& result) override {
        static constexpr std::string_view kResults[] = {"ok", "failed", "ignored"};
        std::string line = R"({"type":"test","event":"finished","name":)" + json_string(result.check->name) +
                           R"(,"result":")" + std::string(kResults[static_cast<int>(result.verdict)]) + "\"";
        if (result.verdict != Verdict::kIgnored) line += R"(,"exec_time":)" + seconds_text(result.seconds, 6);
        std::string output = result.shown_output();
        bool show = result.verdict == Verdict::kFailed || (result.verdict == Verdict::kOk && settings_.show_output);
        if (show && !output.empty()) line += R"(,"stdout":)" + json_string(output);
        if (!result.message.empty() && result.verdict != Verdict::kOk) line += R"(,"message":)" + json_string(result.message);
        lines_ += line + "}\n";
    }

    void run_finished(const RunEnd& end) override {
        lines_ += R"({"type":"suite","event":"finished","result":")" + std::string(end.failed == 0 ? "ok" : "failed") +
                  R"(","passed":)" + std::to_string(end.passed) + R"(,"failed":)" + std::to_string(end.failed) +
                  R"(,"ignored":)" + std::to_string(end.ignored) + R"(,"measured":0,"filtered_out":)" +
                  std::to_string(end.filtered_out) + R"(,"exec_time":)" + seconds_text(end.seconds, 6) + "}\n";
        console_.write(lines_);
    }

private:
    ReportSettings settings_;
    Console& console_;
    std::string lines_;
};

// One JUnit XML document, written when the run finishes.
class JunitReport final : public Report {
public:
    JunitReport(const ReportSettings& settings, Console& console) : settings_(settings), console_(console) {}

    void run_started(const RunStart& start) override {
        start_ = start;
        std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::tm utc{};
        gmtime_r(&now, &utc);
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
        timestamp_ = buffer;
    }

    void check_started(const CheckDescriptor&) override {}

    void check_finished(const CheckResult& result) override { results_.push_back(result); }

    void run_finished(const RunEnd& end) override {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n";
        xml += "  <testsuite name=\"" + xml_attribute(settings_.suite_name) + "\" tests=\"" +
               std::to_string(results_.size()) + "\" failures=\"" + std::to_string(end.failed) +
               "\" errors=\"0\" skipped=\"" + std::to_string(end.ignored) + "\" time=\"" +
               seconds_text(end.seconds, 3) + "\" timestamp=\"" + timestamp_ + "\">\n";
        if (start_.shuffle_seed) {
            xml += "    <properties>\n      <property name=\"shuffle_seed\" value=\"" +
                   std::to_string(*start_.shuffle_seed) + "\"/>\n    </properties>\n";
        }
        for (const auto& result : results_) {
            const CheckDescriptor& check = *result.check;
            auto [module, name] = split_name(check.name, settings_.suite_name);
            xml += "    <testcase classname=\"" + xml_attribute(module) + "\" name=\"" + xml_attribute(name) +
                   "\" file=\"" + xml_attribute(check.source_file) + "\" line=\"" + std::to_string(check.start_line) +
                   "\" time=\"" + seconds_text(result.seconds, 3) + "\">\n";
            if (result.verdict == Verdict::kFailed) {
                xml += "      <failure message=\"" + xml_attribute(result.message) + "\" type=\"stop\">" +
                       xml_text(result.stop_report) + "</failure>\n";
            } else if (result.verdict == Verdict::kIgnored) {
                xml += result.message.empty() ? std::string("      <skipped/>\n")
                                              : "      <skipped message=\"" + xml_attribute(result.message) + "\"/>\n";
            }
            bool show = result.verdict == Verdict::kFailed || (result.verdict == Verdict::kOk && settings_.show_output);
            if (show && result.captured && !result.output.empty()) {
                xml += "      <system-out>" + xml_text(result.output) + "</system-out>\n";
            }
            xml += "    </testcase>\n";
        }
        xml += "  </testsuite>\n</testsuites>\n";
        console_.write(xml);
    }

private:
    ReportSettings settings_;
    Console& console_;
    RunStart start_;
    std::string timestamp_;
    std::vector<CheckResult> results_;
};

}  // namespace

void Console::write(std::string_view text, Style style) {
    // Output of checks under `--no-capture` may sit in the C stdio buffer; keep it ahead of ours.
    std::fflush(stdout);
    static constexpr std::string_view kColors[] = {"", "\x1b[32m", "\x1b[31m", "\x1b[33m"};
    int error = 0;
    if (color_ && style != Style::kPlain) {
        error = write_all(1, std::string(kColors[static_cast<int>(style)]) + std::string(text) + "\x1b[0m");
    } else {
        error = write_all(1, text);
    }
    if (error != 0 && out_error_ == 0) out_error_ = error;
    if (log_fd_ >= 0) {
        error = write_all(log_fd_, text);
        if (error != 0 && log_error_ == 0) log_error_ = error;
    }
}

std::unique_ptr<Report> make_report(const ReportSettings& settings, Console& console) {
    switch (settings.format) {
        case Format::kJson: return std::make_unique<JsonReport>(settings, console);
        case Format::kJunit: return std::make_unique<JunitReport>(settings, console);
        case Format::kPretty:
        case Format::kTerse: break;
    }
    return std::make_unique<ConsoleReport>(settings, console);
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for_each_code_point(text, [&](char32_t c, std::string_view bytes) {
        switch (c) {
            case kInvalid: out += kReplacement; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
                    out += buffer;
                } else {
                    out += bytes;
                }
        }
    });
    out += '"';
    return out;
}

std::string xml_text(std::string_view text) { return xml_escape(text, false); }
std::string xml_attribute(std::string_view text) { return xml_escape(text, true); }

std::string seconds_text(double seconds, int decimals) {
    if (!(seconds >= 0)) seconds = 0;  // also NaN
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

}  // namespace admin_cli::runner
