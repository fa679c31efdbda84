// The week pages. A day's track spans 24 hours, 0:00 at its left edge and 24:00 at its right; a
// bar's left edge and width are percentages of the track (minutes / 1440), and its data-start and
// data-end attributes give the minutes it spans, so that a reader (or a browser test) can hold one
// against the other. An interval whose closing time is earlier than its opening time runs past
// midnight: its bar runs to the day's end, and a continuation bar from 0:00 to the closing time
// stands on the next day's track.
#include "document/week.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <unordered_set>

#include "json/error.hpp"
#include "services/sha256.hpp"

namespace admin_cli::document {

namespace {

namespace tests = services::restaurant::tests;
using models::restaurant::DaySchedule;
using models::restaurant::JsonRestaurant;
using models::restaurant::Time;

constexpr std::uint64_t kDayMinutes = 24 * 60;

// Document text as it may stand in the page: valid UTF-8 without control characters, escaped.
std::string shown(std::string_view text) { return html_escaped(json::displayable(text)); }

std::uint64_t minutes_of(const Time& time) { return std::uint64_t{time.hours} * 60 + time.minutes; }

// A time that no clock shows, or empty.
std::string implausible(const Time& time) {
    if (time.hours > 24 || (time.hours == 24 && time.minutes > 0))
        return tests::time_text(time) + " lies past the day's 24 hours";
    if (time.minutes > 59) return tests::time_text(time) + " has minutes above 59";
    return {};
}

// One bar on a day's track: the minutes it spans (clamped to the day), its text and its notes.
struct Bar {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string label;
    bool continuation = false;  // the part after midnight of the day before's interval
    std::vector<std::string> notes;
};

// One day of a week as the page draws it.
struct DayView {
    enum class State { kOpen, kClosed, kUnknown, kFault };
    State state = State::kUnknown;
    std::string signature;  // its day signature, or the fault's message
    std::vector<Bar> bars;
};

using WeekView = std::array<DayView, 7>;

WeekView view_of(const JsonRestaurant& record) {
    WeekView week;
    for (std::size_t d = 0; d < tests::kWeek.size(); ++d) {
        const DaySchedule* day = record.schedule.find(tests::kWeek[d]);
        const tests::SignatureOrFault signature = tests::day_signature_or_fault(day);
        DayView& view = week[d];
        view.signature = signature.ok() ? signature.signature : std::string(signature.fault);
        if (day == nullptr) {
            view.state = DayView::State::kUnknown;
            continue;
        }
        view.state = !signature.ok() ? DayView::State::kFault
                     : day->closed   ? DayView::State::kClosed
                                     : DayView::State::kOpen;
    }
    // The bars, once every day's state is known: a continuation lands on the next day's track.
    for (std::size_t d = 0; d < tests::kWeek.size(); ++d) {
        const DaySchedule* day = record.schedule.find(tests::kWeek[d]);
        if (day == nullptr) continue;
        for (const auto& rule : day->rules) {
            const std::uint64_t open = minutes_of(rule.opening_time);
            const std::uint64_t close = minutes_of(rule.closing_time);
            Bar bar;
            bar.start = std::min(open, kDayMinutes);
            bar.label = tests::time_text(rule.opening_time) + "\u2013" + tests::time_text(rule.closing_time);
            for (const Time& time : {rule.opening_time, rule.closing_time}) {
                if (std::string note = implausible(time); !note.empty()) bar.notes.push_back(std::move(note));
            }
            if (open == close) bar.notes.push_back("opens and closes at the same time");
            if (close < open) {
                bar.end = kDayMinutes;
                Bar after;
                after.start = 0;
                after.end = std::min(close, kDayMinutes);
                after.label =
                    "\u21a6 " + tests::time_text(rule.closing_time) + " (from " + std::string(tests::kWeek[d]) + ")";
                after.continuation = true;
                week[(d + 1) % week.size()].bars.push_back(std::move(after));
            } else {
                bar.end = std::min(close, kDayMinutes);
            }
            week[d].bars.push_back(std::move(bar));
        }
    }
    // On each track the night before's continuation first, then the day's own intervals in their order.
    for (DayView& day : week) {
        std::stable_partition(day.bars.begin(), day.bars.end(), [](const Bar& bar) { return bar.continuation; });
    }
    return week;
}

std::string percent(std::uint64_t minutes) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4f%%", static_cast<double>(minutes) * 100.0 / kDayMinutes);
    return buffer;
}

std::string state_name(DayView::State state) {
    switch (state) {
        case DayView::State::kOpen: return "open";
        case DayView::State::kClosed: return "closed";
        case DayView::State::kUnknown: return "unknown";
        case DayView::State::kFault: return "fault";
    }
    return "open";
}

// One day's cell: its track with the hour ticks and bars, and what the day is in words.
std::string day_cell(const DayView& day, std::string_view key, bool changed) {
    std::string out = "<td class=\"day " + state_name(day.state) + (changed ? " changed" : "") + "\" data-day=\"" +
                      std::string(key) + "\" title=\"" + std::string(key) + ": " + shown(day.signature) + "\">";
    out +=
        "<div class=\"track\"><span class=\"tick\" style=\"left:25%\"></span><span class=\"tick\" "
        "style=\"left:50%\"></span><span class=\"tick\" style=\"left:75%\"></span>";
    for (const Bar& bar : day.bars) {
        out += "<span class=\"bar" + std::string(bar.continuation ? " continuation" : "") +
               (bar.notes.empty() ? "" : " implausible") + "\" data-start=\"" + std::to_string(bar.start) +
               "\" data-end=\"" + std::to_string(bar.end) + "\" style=\"left:" + percent(bar.start) +
               ";width:" + percent(bar.end - bar.start) + "\" title=\"" + shown(bar.label) + "\">" + shown(bar.label) +
               "</span>";
    }
    out += "</div>";
    switch (day.state) {
        case DayView::State::kOpen: break;
        case DayView::State::kClosed: out += "<span class=\"state\">closed</span>"; break;
        case DayView::State::kUnknown: out += "<span class=\"state\">no entry (unknown)</span>"; break;
        case DayView::State::kFault:
            out += "<span class=\"state\">breaks a day rule: " + shown(day.signature) + "</span>";
            break;
    }
    for (const Bar& bar : day.bars) {
        for (const std::string& note : bar.notes) out += "<span class=\"note\">" + shown(note) + "</span>";
    }
    return out + "</td>";
}

std::string schedule_signature_text(const JsonRestaurant& record) {
    const tests::SignatureOrFault signature = tests::schedule_signature_or_fault(record.schedule);
    return signature.ok() ? signature.signature : "no signature: " + std::string(signature.fault);
}

// One restaurant's row (or, with `label`, one of its two rows on the difference page).
std::string week_row(const JsonRestaurant& record, bool on_roster, std::string_view label,
                     const std::array<bool, 7>& changed = {}) {
    const WeekView week = view_of(record);
    const std::string signature = schedule_signature_text(record);
    std::string out = "<tr class=\"entry" + std::string(on_roster ? " roster" : "") + "\" title=\"" + shown(signature) +
                      "\"><th scope=\"row\"><span class=\"name\">" + shown(record.name) + "</span>";
    if (!label.empty()) out += " <span class=\"side\">" + std::string(label) + "</span>";
    if (on_roster) out += " <span class=\"mark\">roster</span>";
    out += "<span class=\"sr\">schedule signature: " + shown(signature) + "</span></th>";
    for (std::size_t d = 0; d < week.size(); ++d) out += day_cell(week[d], tests::kWeek[d], changed[d]);
    return out + "</tr>\n";
}

constexpr std::string_view kStyle = R"(
@page { size: A4 landscape; margin: 10mm; }
body { font: 13px/1.3 sans-serif; margin: 16px; color: #111; }
h1 { font-size: 18px; margin: 0 0 4px; }
h2 { font-size: 15px; margin: 16px 0 4px; }
p.meta { margin: 0 0 12px; color: #333; }
table.week { border-collapse: collapse; width: 100%; table-layout: fixed; }
table.week th, table.week td { border-bottom: 1px solid #ddd; padding: 3px 4px; vertical-align: top; }
table.week thead th { text-align: left; font-weight: bold; }
table.week thead .hours { display: flex; justify-content: space-between; font-weight: normal; color: #666; font-size: 10px; }
col.names { width: 16%; }
tr.block th { background: #eee; text-align: left; }
tr.entry th { text-align: left; font-weight: normal; overflow-wrap: anywhere; }
.mark { font-size: 10px; border: 1px solid #236; color: #236; padding: 0 3px; border-radius: 3px; }
.side { font-size: 10px; color: #555; }
.track { position: relative; height: 18px; background: #f4f4f4; border: 1px solid #ccc; box-sizing: border-box; }
.tick { position: absolute; top: 0; bottom: 0; width: 0; border-left: 1px dotted #aaa; }
.bar { position: absolute; top: 1px; bottom: 1px; box-sizing: border-box; background: #3a7bd5; color: #fff;
       font-size: 9px; line-height: 14px; white-space: nowrap; overflow: hidden; padding: 0 2px; }
.bar.continuation { background: repeating-linear-gradient(45deg, #3a7bd5 0 4px, #6b9de6 4px 8px); }
.bar.implausible { background: #c0392b; }
td.closed .track { background: repeating-linear-gradient(135deg, #ddd 0 3px, #f4f4f4 3px 6px); }
td.unknown .track { background: #fff; border-style: dashed; }
td.fault .track { border: 2px solid #c0392b; }
td.changed { background: #fff3bf; }
.state, .note { display: block; font-size: 10px; color: #444; }
td.fault .state, .note { color: #c0392b; }
.sr { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap; }
@media print { body { margin: 0; } tr { break-inside: avoid; } }
)";

std::string page_start(std::string_view title) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + std::string(title) +
           "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
}

std::string table_start() {
    std::string out = "<table class=\"week\">\n<colgroup><col class=\"names\">";
    for (std::size_t d = 0; d < tests::kWeek.size(); ++d) out += "<col>";
    out += "</colgroup>\n<thead><tr><th scope=\"col\">Restaurant</th>";
    for (std::string_view key : tests::kWeek) {
        out +=
            "<th scope=\"col\">" + std::string(key) +
            "<span class=\"hours\"><span>0</span><span>6</span><span>12</span><span>18</span><span>24</span></span></"
            "th>";
    }
    return out + "</tr></thead>\n";
}

std::string heading(const WeekDocument& document) {
    const std::size_t count = document.records->size();
    return "<p class=\"meta\">" + shown(document.name) + ": " + std::to_string(count) +
           (count == 1 ? " entry" : " entries") + ", SHA-256 <code>" + services::sha256_hex(document.text) +
           "</code></p>\n";
}

bool on_roster(const WeekDocument& document, std::string_view name) {
    return std::any_of(document.roster.begin(), document.roster.end(),
                       [&](const tests::Expected& row) { return row.name == name; });
}

std::string block_name(Layout layout) { return layout == Layout::kExpanded ? "expanded" : "compact"; }

// The rows of a whole document, grouped into its blocks where they are known.
std::string document_rows(const WeekDocument& document) {
    const auto& records = *document.records;
    std::string out;
    std::size_t k = 0;
    while (k < records.size()) {
        std::size_t end = records.size();
        if (!document.blocks.empty()) {
            end = k + 1;
            while (end < records.size() && document.blocks[end] == document.blocks[k]) ++end;
            out += "<tbody class=\"block-" + block_name(document.blocks[k]) +
                   "\"><tr class=\"block\"><th colspan=\"8\">" +
                   (document.blocks[k] == Layout::kExpanded ? std::string("Expanded block") : "Compact block") +
                   ", entries " + std::to_string(k + 1) + " to " + std::to_string(end) + "</th></tr>\n";
        } else {
            out += "<tbody>\n";
        }
        for (; k < end; ++k) out += week_row(records[k], on_roster(document, records[k].name), {});
        out += "</tbody>\n";
    }
    return out;
}

// The n-th record named `name` (from 1), or nullptr.
const JsonRestaurant* nth(const std::vector<JsonRestaurant>& records, std::string_view name, std::size_t n) {
    for (const JsonRestaurant& record : records) {
        if (record.name == name && --n == 0) return &record;
    }
    return nullptr;
}

}  // namespace

std::string html_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::vector<Layout> entry_blocks(std::string_view text, std::size_t records) {
    const DocumentLayout layout = judge_layout(text);
    if (layout.error || layout.entries.size() != records) return {};
    std::vector<Layout> blocks;
    for (const EntryLayout& entry : layout.entries) {
        if (!entry.shown) return {};
        blocks.push_back(entry.layout);
    }
    return blocks;
}

std::string week_page(const WeekDocument& document) {
    std::string out = page_start("Opening hours: " + shown(document.name));
    out += "<h1>Opening hours: " + shown(document.name) + "</h1>\n" + heading(document);
    out += table_start() + document_rows(document) + "</table>\n</body>\n</html>\n";
    return out;
}

std::string week_diff_page(const WeekDocument& old_document, const WeekDocument& new_document,
                           const std::vector<Change>& changes) {
    std::string out =
        page_start("Opening hours changed: " + shown(old_document.name) + " \u2192 " + shown(new_document.name));
    out += "<h1>Opening hours changed: " + shown(old_document.name) + " \u2192 " + shown(new_document.name) +
           "</h1>\n" + heading(old_document) + heading(new_document);
    // The changed restaurants, each once, in NEW's order, with the days that changed.
    std::vector<std::pair<std::string, std::size_t>> changed_order;
    std::map<std::pair<std::string, std::size_t>, std::array<bool, 7>> changed_days;
    std::vector<const Change*> added, removed;
    for (const Change& change : changes) {
        if (change.kind == Change::Kind::kAdded) {
            added.push_back(&change);
            continue;
        }
        if (change.kind == Change::Kind::kRemoved) {
            removed.push_back(&change);
            continue;
        }
        const auto key = std::make_pair(change.name, change.occurrence);
        auto [at, inserted] = changed_days.try_emplace(key);
        if (inserted) changed_order.push_back(key);
        for (std::size_t d = 0; d < tests::kWeek.size(); ++d) {
            if (change.field == tests::kWeek[d]) at->second[d] = true;
        }
    }
    out += "<h2>Changed (" + std::to_string(changed_order.size()) + ")</h2>\n" + table_start();
    for (const auto& key : changed_order) {
        const JsonRestaurant* before = nth(*old_document.records, key.first, key.second);
        const JsonRestaurant* after = nth(*new_document.records, key.first, key.second);
        if (before == nullptr || after == nullptr) continue;
        out += "<tbody class=\"changed-entry\">\n" +
               week_row(*before, on_roster(old_document, before->name), "old", changed_days[key]) +
               week_row(*after, on_roster(new_document, after->name), "new", changed_days[key]) + "</tbody>\n";
    }
    out += "</table>\n";
    for (const auto& [title, list, document] :
         {std::tuple{"Added", &added, &new_document}, std::tuple{"Removed", &removed, &old_document}}) {
        out += "<h2>" + std::string(title) + " (" + std::to_string(list->size()) + ")</h2>\n" + table_start() +
               "<tbody>\n";
        for (const Change* change : *list) {
            if (const JsonRestaurant* record = nth(*document->records, change->name, change->occurrence))
                out += week_row(*record, on_roster(*document, record->name), {});
        }
        out += "</tbody>\n</table>\n";
    }
    return out + "</body>\n</html>\n";
}

}  // namespace admin_cli::document
