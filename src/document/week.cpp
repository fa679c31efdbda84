// The week pages. A day's track spans 24 hours, 0:00 at its left edge and 24:00 at its right; a
// bar's left edge and width are percentages of the track (minutes / 1440), and its data-start and
// data-end attributes give the minutes it spans, so that a reader (or a browser test) can hold one
// against the other. A bar carries no text: however short it is, its times stand in the list under
// the track, one item per bar in the bars' order. An interval whose closing time is earlier than its
// opening time runs past midnight: its bar runs to the day's end, and a continuation bar from 0:00
// to the closing time stands on the next day's track; one that closes at 00:00 ends at the day's end.
#include "document/week.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <tuple>

#include "document/entries.hpp"
#include "document/format.hpp"
#include "document/layout.hpp"
#include "files/sha256.hpp"
#include "json/error.hpp"
#include "models/grammar.hpp"

namespace admin_cli::document {

namespace {

using models::restaurant::DaySchedule;
using models::restaurant::JsonRestaurant;
using models::restaurant::kWeek;
using models::restaurant::SignatureOrFault;
using models::restaurant::Time;
using models::restaurant::time_text;

constexpr std::uint64_t kDayMinutes = 24 * 60;

// Document text as it may stand in the page: valid UTF-8 without control characters, escaped.
std::string shown(std::string_view text) { return html_escaped(json::displayable(text)); }

std::uint64_t minutes_of(const Time& time) { return std::uint64_t{time.hours} * 60 + time.minutes; }

// A time that no clock shows, or empty.
std::string implausible(const Time& time) {
    if (time.hours > 24 || (time.hours == 24 && time.minutes > 0))
        return time_text(time) + " lies past the day's 24 hours";
    if (time.minutes > 59) return time_text(time) + " has minutes above 59";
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
    for (std::size_t d = 0; d < kWeek.size(); ++d) {
        const DaySchedule* day = record.schedule.find(kWeek[d]);
        const SignatureOrFault signature = models::restaurant::day_signature_or_fault(day);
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
    for (std::size_t d = 0; d < kWeek.size(); ++d) {
        const DaySchedule* day = record.schedule.find(kWeek[d]);
        if (day == nullptr) continue;
        for (const auto& rule : day->rules) {
            const std::uint64_t open = minutes_of(rule.opening_time);
            const std::uint64_t close = minutes_of(rule.closing_time);
            Bar bar;
            bar.start = std::min(open, kDayMinutes);
            bar.label = time_text(rule.opening_time) + "\u2013" + time_text(rule.closing_time);
            for (const Time& time : {rule.opening_time, rule.closing_time}) {
                if (std::string note = implausible(time); !note.empty()) bar.notes.push_back(std::move(note));
            }
            if (open == close) bar.notes.push_back("opens and closes at the same time");
            if (close == 0 && open > 0) {
                bar.end = kDayMinutes;  // closing at midnight runs to the day's end, not into the next day
            } else if (close < open) {
                bar.end = kDayMinutes;
                Bar after;
                after.start = 0;
                after.end = std::min(close, kDayMinutes);
                after.label = "\u21a6 " + time_text(rule.closing_time) + " (from " + std::string(kWeek[d]) + ")";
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

// One day's cell: its track with the hour ticks and bars, the bars' times listed under it, and what
// the day is in words.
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
               ";width:" + percent(bar.end - bar.start) + "\" title=\"" + shown(bar.label) + "\"></span>";
    }
    out += "</div>";
    if (!day.bars.empty()) {
        out += "<ul class=\"times\">";
        for (const Bar& bar : day.bars) {
            out += std::string(bar.continuation ? "<li class=\"continuation\">" : "<li>") + shown(bar.label) + "</li>";
        }
        out += "</ul>";
    }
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

// A day of a changed restaurant that did not change: no track, only the word.
std::string unchanged_cell(std::string_view key) {
    return "<td class=\"day same\" data-day=\"" + std::string(key) + "\"><span class=\"state\">unchanged</span></td>";
}

std::string schedule_signature_text(const JsonRestaurant& record) {
    const SignatureOrFault signature = models::restaurant::schedule_signature_or_fault(record.schedule);
    return signature.ok() ? signature.signature : "no signature: " + std::string(signature.fault);
}

// One restaurant's row of the week page.
std::string week_row(const JsonRestaurant& record, bool on_roster) {
    const WeekView week = view_of(record);
    const std::string signature = schedule_signature_text(record);
    std::string out = "<tr class=\"entry" + std::string(on_roster ? " roster" : "") + "\" title=\"" + shown(signature) +
                      "\"><th scope=\"row\"><span class=\"name\">" + shown(record.name) + "</span>";
    if (on_roster) out += " <span class=\"mark\">roster</span>";
    out += "<span class=\"sr\">schedule signature: " + shown(signature) + "</span></th>";
    for (std::size_t d = 0; d < week.size(); ++d) out += day_cell(week[d], kWeek[d], false);
    return out + "</tr>\n";
}

// One of a changed restaurant's two week rows, `side` "old" or "new": the tracks of the days that
// changed, the others only said to be unchanged.
std::string side_row(const JsonRestaurant& record, std::string_view side, const std::array<bool, 7>& changed) {
    const WeekView week = view_of(record);
    const std::string signature = schedule_signature_text(record);
    std::string out = "<tr class=\"week-side\" title=\"" + shown(signature) +
                      "\"><th scope=\"row\"><span class=\"side\">" + std::string(side) +
                      "</span> week<span class=\"sr\">, schedule signature: " + shown(signature) + "</span></th>";
    for (std::size_t d = 0; d < week.size(); ++d) {
        out += changed[d] ? day_cell(week[d], kWeek[d], true) : unchanged_cell(kWeek[d]);
    }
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
tr.block th, tr.restaurant th { background: #eee; text-align: left; }
tr.entry th, tr.field th, tr.week-side th { text-align: left; font-weight: normal; overflow-wrap: anywhere; }
.mark { font-size: 10px; border: 1px solid #236; color: #236; padding: 0 3px; border-radius: 3px; }
.side { font-size: 10px; color: #555; }
.track { position: relative; height: 14px; background: #f4f4f4; border: 1px solid #ccc; box-sizing: border-box; }
.tick { position: absolute; top: 0; bottom: 0; width: 0; border-left: 1px dotted #aaa; }
.bar { position: absolute; top: 1px; bottom: 1px; background: #3a7bd5; }
.bar.continuation { background: repeating-linear-gradient(45deg, #3a7bd5 0 4px, #6b9de6 4px 8px); }
.bar.implausible { background: #c0392b; }
ul.times { list-style: none; margin: 1px 0 0; padding: 0; font-size: 10px; line-height: 12px; color: #1d4f91; }
ul.times li { display: inline-block; max-width: 100%; margin-right: 5px; overflow-wrap: anywhere; }
ul.times li.continuation { color: #555; }
td.closed .track { background: repeating-linear-gradient(135deg, #ddd 0 3px, #f4f4f4 3px 6px); }
td.unknown .track { background: #fff; border-style: dashed; }
td.fault .track { border: 2px solid #c0392b; }
td.changed { background: #fff3bf; }
td.same .state { color: #999; }
tr.field td { overflow-wrap: anywhere; }
del, ins { text-decoration: none; padding: 0 2px; }
del { background: #fde2e0; }
ins { background: #dff3dc; }
.state, .note { display: block; font-size: 10px; color: #444; }
td.fault .state, .note { color: #c0392b; }
.sr { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap; }
@media print { body { margin: 0; } tr { break-inside: avoid; } }
)";

std::string page_start(std::string_view title) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + std::string(title) +
           "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
}

constexpr std::string_view kPageEnd = "</body>\n</html>\n";

std::string table_start() {
    std::string out = "<table class=\"week\">\n<colgroup><col class=\"names\">";
    for (std::size_t d = 0; d < kWeek.size(); ++d) out += "<col>";
    out += "</colgroup>\n<thead><tr><th scope=\"col\">Restaurant</th>";
    for (std::string_view key : kWeek) {
        out +=
            "<th scope=\"col\">" + std::string(key) +
            "<span class=\"hours\"><span>0</span><span>6</span><span>12</span><span>18</span><span>24</span></span></"
            "th>";
    }
    return out + "</tr></thead>\n";
}

std::string heading(const WeekDocument& document, std::size_t count) {
    return "<p class=\"meta\">" + shown(document.name) + ": " + std::to_string(count) +
           (count == 1 ? " entry" : " entries") + ", SHA-256 <code>" + files::sha256_hex(document.text) +
           "</code></p>\n";
}

bool on_roster(const WeekDocument& document, std::string_view name) {
    return std::any_of(document.roster.begin(), document.roster.end(),
                       [&](const auto& row) { return row.name == name; });
}

// The page as it is written: the text gathered is handed to the sink in pieces of about
// kFormatPiece bytes, so that no more than a piece and the row being made is held.
class PageWriter {
public:
    explicit PageWriter(const PageSink& sink) : sink_(sink) {}

    // Adds `text`, handing the gathered text over once it fills a piece; false once the sink refused.
    bool add(std::string_view text) {
        out_ += text;
        return out_.size() < kFormatPiece || hand_over();
    }
    // Hands over what is left; false when the sink refused this or an earlier piece.
    bool finish() { return out_.empty() ? !refused_ : hand_over(); }

private:
    bool hand_over() {
        if (!refused_) refused_ = !sink_(out_);
        out_.clear();
        return !refused_;
    }

    const PageSink& sink_;
    std::string out_;
    bool refused_ = false;
};

// A run of entries of one block, numbered from 1.
struct Block {
    Layout layout = Layout::kExpanded;
    std::size_t first = 0;
    std::size_t last = 0;
};

// What the page tells before its rows: the number of entries and, when the layout shows one
// entry per record, the blocks they form; found in one reading of the entries' trees.
struct Outline {
    std::size_t entries = 0;
    std::vector<Block> blocks;  // empty when the blocks are not known
};

Outline outline_of(std::string_view text) {
    Outline outline;
    LayoutJudge judge(text, [](LayoutFault) {});  // the faults are check's business
    EntryReader reader(text, EntryReader::Read::kTrees);
    DocumentEntry entry;
    bool shown_each = true;
    while (reader.next(entry)) {
        const std::size_t number = ++outline.entries;
        const EntryLayout layout = judge.entry(entry.tree);
        shown_each = shown_each && layout.shown;
        if (!shown_each) continue;
        if (outline.blocks.empty() || outline.blocks.back().layout != layout.layout) {
            outline.blocks.push_back({layout.layout, number, number});
        } else {
            outline.blocks.back().last = number;
        }
    }
    if (reader.failed() || !shown_each) outline.blocks.clear();
    return outline;
}

std::string block_start(const Block& block) {
    const bool expanded = block.layout == Layout::kExpanded;
    return std::string("<tbody class=\"block-") + (expanded ? "expanded" : "compact") +
           "\"><tr class=\"block\"><th colspan=\"8\">" + (expanded ? "Expanded block" : "Compact block") +
           ", entries " + std::to_string(block.first) + " to " + std::to_string(block.last) + "</th></tr>\n";
}

// Whether `a` and `b`, both changes, are changes of one restaurant (diff_records gives those in a run).
bool same_changed_restaurant(const Change& a, const Change& b) {
    return a.kind == Change::Kind::kChanged && b.kind == Change::Kind::kChanged && a.name == b.name &&
           a.occurrence == b.occurrence;
}

// A changed restaurant's rows: its name, each changed field that is not a week day with its old and
// new value, and the changed week days' tracks old above new.
std::string changed_rows(const JsonRestaurant& before, const JsonRestaurant& after, bool roster,
                         std::span<const Change* const> fields, std::size_t occurrence) {
    std::string out =
        "<tbody class=\"changed-entry\">\n<tr class=\"restaurant\"><th colspan=\"8\"><span class=\"name\">" +
        shown(after.name) + "</span>";
    if (occurrence > 1) out += " <span class=\"side\">occurrence " + std::to_string(occurrence) + "</span>";
    if (roster) out += " <span class=\"mark\">roster</span>";
    out += "</th></tr>\n";
    std::array<bool, 7> days{};
    for (const Change* change : fields) {
        if (const std::size_t day = models::restaurant::week_index(change->field); day < kWeek.size()) {
            days[day] = true;
            continue;
        }
        out += "<tr class=\"field\" data-field=\"" + shown(change->field) + "\"><th scope=\"row\">" +
               shown(change->field) + "</th><td colspan=\"7\"><span class=\"side\">old</span> <del>" +
               shown(value_text(change->old_value)) + "</del> <span class=\"side\">new</span> <ins>" +
               shown(value_text(change->new_value)) + "</ins></td></tr>\n";
    }
    if (std::find(days.begin(), days.end(), true) != days.end())
        out += side_row(before, "old", days) + side_row(after, "new", days);
    return out + "</tbody>\n";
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

bool write_week_page(const WeekDocument& document, const PageSink& sink) {
    const Outline outline = outline_of(document.text);
    PageWriter page(sink);
    if (!page.add(page_start("Opening hours: " + shown(document.name)) + "<h1>Opening hours: " + shown(document.name) +
                  "</h1>\n" + heading(document, outline.entries) + table_start()))
        return false;
    // The rows as the records are read, each block's heading before its first entry.
    EntryReader reader(document.text, EntryReader::Read::kRecords);
    DocumentEntry entry;
    auto block = outline.blocks.begin();
    if (outline.blocks.empty() && !page.add("<tbody>\n")) return false;
    while (reader.next(entry)) {
        if (block != outline.blocks.end() && entry.number == block->first && !page.add(block_start(*block)))
            return false;
        if (!page.add(week_row(entry.record, on_roster(document, entry.record.name)))) return false;
        if (block != outline.blocks.end() && entry.number == block->last) {
            ++block;
            if (!page.add("</tbody>\n")) return false;
        }
    }
    if (outline.blocks.empty() && !page.add("</tbody>\n")) return false;
    return page.add("</table>\n") && page.add(kPageEnd) && page.finish();
}

bool write_week_diff_page(const WeekDocument& old_document, const std::vector<JsonRestaurant>& old_records,
                          const WeekDocument& new_document, const std::vector<JsonRestaurant>& new_records,
                          const std::vector<Change>& changes, const PageSink& sink) {
    const RecordsByName old_by_name(old_records), new_by_name(new_records);
    PageWriter page(sink);
    const std::string title =
        "Opening hours changed: " + shown(old_document.name) + " \u2192 " + shown(new_document.name);
    std::vector<const Change*> added, removed;
    std::size_t changed = 0;  // restaurants, each with its changes one after the other
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Change& change = changes[i];
        if (change.kind == Change::Kind::kAdded) {
            added.push_back(&change);
        } else if (change.kind == Change::Kind::kRemoved) {
            removed.push_back(&change);
        } else if (i == 0 || !same_changed_restaurant(changes[i - 1], change)) {
            ++changed;
        }
    }
    if (!page.add(page_start(title) + "<h1>" + title + "</h1>\n" + heading(old_document, old_records.size()) +
                  heading(new_document, new_records.size()) + "<h2>Changed (" + std::to_string(changed) + ")</h2>\n" +
                  table_start()))
        return false;
    // The changed restaurants in NEW's order, each with its changes, which diff_records gives in a run.
    std::vector<const Change*> fields;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Change& change = changes[i];
        if (change.kind != Change::Kind::kChanged) continue;
        fields.push_back(&change);
        if (i + 1 < changes.size() && same_changed_restaurant(change, changes[i + 1])) continue;
        const JsonRestaurant* before = old_by_name.nth(change.name, change.occurrence);
        const JsonRestaurant* after = new_by_name.nth(change.name, change.occurrence);
        if (before != nullptr && after != nullptr &&
            !page.add(changed_rows(*before, *after, on_roster(new_document, after->name), fields, change.occurrence)))
            return false;
        fields.clear();
    }
    if (!page.add("</table>\n")) return false;
    for (const auto& [heading_text, list, document, index] :
         {std::tuple{"Added", &added, &new_document, &new_by_name},
          std::tuple{"Removed", &removed, &old_document, &old_by_name}}) {
        if (!page.add("<h2>" + std::string(heading_text) + " (" + std::to_string(list->size()) + ")</h2>\n" +
                      table_start() + "<tbody>\n"))
            return false;
        for (const Change* change : *list) {
            const JsonRestaurant* record = index->nth(change->name, change->occurrence);
            if (record != nullptr && !page.add(week_row(*record, on_roster(*document, record->name)))) return false;
        }
        if (!page.add("</tbody>\n</table>\n")) return false;
    }
    return page.add(kPageEnd) && page.finish();
}

}  // namespace admin_cli::document
