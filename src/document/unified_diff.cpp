// Line differences: a streaming line script between an old text and a new one that comes in
// pieces, the hunks it makes, and the unified diff written from them.
//
// Output grammar (what write_unified_diff writes when the texts differ):
//   diff   = "--- " name LF "+++ " name LF hunk+
//   hunk   = "@@ -" start "," count " +" start "," count " @@" LF line+
//   line   = (" " | "-" | "+") bytes LF
//          | (" " | "-" | "+") bytes LF "\ No newline at end of file" LF   ; the text's last line, without LF
//   name   = bytes of printable UTF-8 without space, `"` and `\`
//          | `"` C-escaped bytes, octal outside printable ASCII `"`
#include "document/unified_diff.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "json/utf8.hpp"

namespace admin_cli::document {

namespace {

constexpr std::size_t kContext = 3;      // lines of context on either side of a change
constexpr std::size_t kSync = 3;         // equal lines that end a changed region
constexpr std::size_t kFirstWindow = 8;  // lines first looked ahead for the end of a region

// The lines of a text from a front line on: the whole text given at once, or pieces appended until
// it is closed. A line ends after its line feed; the last one, at the close, may end without.
// Views of lines stay valid until the next append or pop (for a text given whole, as long as it).
class LineQueue {
public:
    explicit LineQueue(std::string_view whole) : text_(whole), closed_(true) {}
    LineQueue() = default;

    void append(std::string_view piece) {
        own_.append(piece);
        text_ = own_;
    }
    void close() { closed_ = true; }
    [[nodiscard]] bool closed() const noexcept { return closed_; }

    // Splits lines ahead of the front until `n` are known or the text known so far has no more;
    // returns how many of those `n` are known (fewer once closed: the text ends there).
    std::size_t ensure(std::size_t n) {
        while (starts_.size() - 1 < n) {
            const std::size_t scanned = starts_.back();
            const std::size_t feed = text_.find('\n', scanned);
            if (feed != std::string_view::npos) {
                starts_.push_back(feed + 1);
            } else if (closed_ && scanned < text_.size()) {
                starts_.push_back(text_.size());
            } else {
                break;
            }
        }
        return std::min(n, starts_.size() - 1);
    }

    // True when the text is closed and line `k` ahead of the front is past its end. Requires
    // ensure(k + 1) to have been called.
    [[nodiscard]] bool ended_at(std::size_t k) const noexcept { return closed_ && k >= starts_.size() - 1; }

    // The line `k` ahead of the front; requires k < ensure(k + 1).
    [[nodiscard]] std::string_view line(std::size_t k) const noexcept {
        return text_.substr(starts_[k], starts_[k + 1] - starts_[k]);
    }

    void pop(std::size_t n) {
        starts_.erase(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(n));
        // A growing text drops what lies before the front once that is most of what it holds.
        const std::size_t front = starts_.front();
        if (!own_.empty() && front > (1u << 16) && front > own_.size() / 2) {
            own_.erase(0, front);
            text_ = own_;
            for (std::size_t& start : starts_) start -= front;
        }
    }

private:
    std::string own_;
    std::string_view text_;
    bool closed_ = false;
    std::deque<std::size_t> starts_{0};  // starts of the known lines ahead, and the end of the last one
};

struct Hunk {
    std::size_t old_start = 0;
    std::size_t old_count = 0;
    std::size_t new_start = 0;
    std::size_t new_count = 0;
};

// The hunks of a line script taken one line at a time. Placing: the hunks and the changed ranges
// are collected. Writing: each hunk is written as its lines come, headed by its placed header.
class Hunks {
public:
    // Placing.
    Hunks() = default;
    // Writing, with the hunks that placing found.
    Hunks(const std::vector<Hunk>& placed, std::string_view old_name, std::string_view new_name, const PieceSink& out)
        : placed_(&placed), out_sink_(&out) {
        text_ = "--- " + name_of(old_name) + "\n+++ " + name_of(new_name) + "\n";
    }

    void keep(std::string_view line) {
        if (open_ && trailing_ < kContext) {
            write(' ', line);
            ++hunk_.old_count;
            ++hunk_.new_count;
            ++trailing_;
        } else {
            held_.push_back(line);
            if (open_ && held_.size() > kContext) close();
            while (held_.size() > kContext) held_.pop_front();
        }
        ++old_line_;
        ++new_line_;
        in_change_ = false;
    }

    void remove(std::string_view line) {
        change('-', line);
        ++hunk_.old_count;
        if (!writing()) ++ranges_.back().count;
        ++old_line_;
    }

    void add(std::string_view line) {
        change('+', line);
        ++hunk_.new_count;
        ++new_line_;
    }

    // After the last line; false when `out` refused a piece.
    bool finish() {
        if (open_) close();
        flush(true);
        return ok_;
    }

    [[nodiscard]] bool ok() const noexcept { return ok_; }
    [[nodiscard]] std::vector<Hunk>& placed() noexcept { return hunks_; }
    [[nodiscard]] std::vector<LineRange>& ranges() noexcept { return ranges_; }

private:
    void change(char sign, std::string_view line) {
        if (!in_change_ && !writing()) ranges_.push_back({old_line_, 0});
        in_change_ = true;
        if (!open_) {
            open_ = true;
            hunk_ = {old_line_ - held_.size(), 0, new_line_ - held_.size(), 0};
            if (writing()) write_header();
        }
        for (std::string_view context : held_) write(' ', context);
        hunk_.old_count += held_.size();
        hunk_.new_count += held_.size();
        held_.clear();
        trailing_ = 0;
        write(sign, line);
    }

    void close() {
        open_ = false;
        if (!writing()) hunks_.push_back(hunk_);
        ++written_hunks_;
    }

    [[nodiscard]] bool writing() const noexcept { return placed_ != nullptr; }

    void write_header() {
        // Writing follows the same script as placing; a hunk it did not place ends the output.
        if (written_hunks_ >= placed_->size()) {
            ok_ = false;
            return;
        }
        const Hunk& hunk = (*placed_)[written_hunks_];
        const auto start = [](std::size_t first, std::size_t count) {
            return std::to_string(count == 0 ? first - 1 : first) + "," + std::to_string(count);
        };
        text_ +=
            "@@ -" + start(hunk.old_start, hunk.old_count) + " +" + start(hunk.new_start, hunk.new_count) + " @@\n";
    }

    void write(char sign, std::string_view line) {
        if (!writing()) return;
        text_ += sign;
        if (line.size() < kPiece) {
            text_ += line;
        } else {
            // A long line (a whole minified document, say) goes out as it stands, not copied.
            flush(true);
            if (ok_ && !(*out_sink_)(line)) ok_ = false;
        }
        if (!line.ends_with('\n')) text_ += "\n\\ No newline at end of file\n";
        flush(false);
    }

    void flush(bool all) {
        if (!writing() || !ok_ || (!all && text_.size() < kPiece)) return;
        if (!text_.empty() && !(*out_sink_)(text_)) ok_ = false;
        text_.clear();
    }

    // A file name as the header shows it: as it is, unless a patch program would read it as
    // another name (GNU patch ends an unquoted name at a space; a tab, line break, `"` or `\`
    // end it or begin an escape) or a terminal would show it otherwise (controls, C1, invalid
    // UTF-8, characters that reorder or hide text). Such a name is written in double quotes with
    // C escapes, every byte outside printable ASCII in octal, as GNU patch and git read it.
    static std::string name_of(std::string_view name) {
        bool plain = name.find(' ') == std::string_view::npos;
        json::utf8::for_each_character(name, [&](const json::utf8::Character& character, std::string_view) {
            const char32_t c = character.code_point;
            if (!character.valid || c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == '"' || c == '\\' ||
                json::utf8::reorders_or_hides(c))
                plain = false;
        });
        if (plain) return std::string(name);
        std::string quoted = "\"";
        for (const char c : name) {
            const auto byte = static_cast<unsigned char>(c);
            switch (c) {
                case '"': quoted += "\\\""; break;
                case '\\': quoted += "\\\\"; break;
                case '\t': quoted += "\\t"; break;
                case '\n': quoted += "\\n"; break;
                case '\r': quoted += "\\r"; break;
                default:
                    if (byte < 0x20 || byte >= 0x7f) {
                        quoted += '\\';
                        quoted += static_cast<char>('0' + (byte >> 6));
                        quoted += static_cast<char>('0' + ((byte >> 3) & 7));
                        quoted += static_cast<char>('0' + (byte & 7));
                    } else {
                        quoted += c;
                    }
            }
        }
        return quoted + "\"";
    }

    static constexpr std::size_t kPiece = 1 << 16;  // output handed over once this much is gathered

    const std::vector<Hunk>* placed_ = nullptr;
    const PieceSink* out_sink_ = nullptr;
    std::string text_;  // output not yet handed to out_sink_
    bool ok_ = true;

    std::size_t old_line_ = 1;  // the next line of each text
    std::size_t new_line_ = 1;
    bool open_ = false;
    Hunk hunk_;
    std::size_t trailing_ = 0;           // lines kept since the open hunk's last change, written as context
    std::deque<std::string_view> held_;  // the last kept lines that no hunk holds yet (old text lines)
    std::size_t written_hunks_ = 0;      // hunks closed so far
    bool in_change_ = false;             // the last line was removed or added
    std::vector<Hunk> hunks_;            // placing: the hunks closed so far
    std::vector<LineRange> ranges_;      // placing: the changed ranges
};

// The shortest edit script (Myers' greedy algorithm) from `a` to `b`, as removes and adds in
// order, each run of changes its removes first; nothing when it would be longer than kDiffCost.
enum class Edit : std::uint8_t { kKeep, kRemove, kAdd };

std::optional<std::vector<Edit>> shortest_script(const std::vector<std::string_view>& a,
                                                 const std::vector<std::string_view>& b) {
    const auto n = static_cast<std::ptrdiff_t>(a.size());
    const auto m = static_cast<std::ptrdiff_t>(b.size());
    const std::ptrdiff_t most = std::min<std::ptrdiff_t>(n + m, static_cast<std::ptrdiff_t>(kDiffCost));
    // v[k + most] is the furthest x on diagonal k; trace[d] the v of the diagonals -d..d before step d.
    std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * most + 3), 0);
    std::vector<std::vector<std::ptrdiff_t>> trace;
    const auto at = [&](std::ptrdiff_t k) -> std::ptrdiff_t& { return v[static_cast<std::size_t>(k + most + 1)]; };
    for (std::ptrdiff_t d = 0; d <= most; ++d) {
        trace.emplace_back(v.begin() + (most + 1 - d), v.begin() + (most + 1 + d + 1));
        for (std::ptrdiff_t k = -d; k <= d; k += 2) {
            std::ptrdiff_t x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
            std::ptrdiff_t y = x - k;
            while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) ++x, ++y;
            at(k) = x;
            if (x < n || y < m) continue;
            // Back from (n, m): each step d came from diagonal k - 1 (a remove) or k + 1 (an add).
            std::vector<Edit> script;
            for (std::ptrdiff_t step = d; step > 0; --step) {
                const std::vector<std::ptrdiff_t>& before = trace[static_cast<std::size_t>(step)];
                const auto was = [&](std::ptrdiff_t diagonal) {
                    return before[static_cast<std::size_t>(diagonal + step)];
                };
                const bool down = k == -step || (k != step && was(k - 1) < was(k + 1));
                const std::ptrdiff_t previous = down ? k + 1 : k - 1;
                const std::ptrdiff_t start_x = was(previous);
                const std::ptrdiff_t start_y = start_x - previous;
                const std::ptrdiff_t mid_x = down ? start_x : start_x + 1;
                for (; x > mid_x; --x) script.push_back(Edit::kKeep);
                script.push_back(down ? Edit::kAdd : Edit::kRemove);
                x = start_x;
                y = start_y;
                k = previous;
            }
            for (; x > 0; --x) script.push_back(Edit::kKeep);
            std::reverse(script.begin(), script.end());
            // Removes before adds within each run of changes: the same texts, read more easily.
            for (auto run = script.begin(); run != script.end();) {
                if (*run == Edit::kKeep) {
                    ++run;
                    continue;
                }
                auto end = std::find(run, script.end(), Edit::kKeep);
                std::stable_partition(run, end, [](Edit edit) { return edit == Edit::kRemove; });
                run = end;
            }
            return script;
        }
    }
    return std::nullopt;
}

// The line script between the old text and the new one as its pieces come, handed to `hunks`.
class LineScript {
public:
    LineScript(std::string_view old_text, Hunks& hunks) : old_(old_text), hunks_(hunks) {}

    bool take(std::string_view piece) {
        new_.append(piece);
        // Only a whole new line can move the script on.
        if (piece.find('\n') != std::string_view::npos) run();
        return hunks_.ok();
    }

    bool finish() {
        new_.close();
        run();
        return hunks_.finish();
    }

private:
    // Takes every line that can be placed with the new text known so far.
    void run() {
        while (hunks_.ok()) {
            while (old_.ensure(1) == 1 && new_.ensure(1) == 1 && old_.line(0) == new_.line(0)) {
                hunks_.keep(old_.line(0));
                old_.pop(1);
                new_.pop(1);
            }
            const bool old_ended = old_.ensure(1) == 0;
            if (new_.ensure(1) == 0) {
                if (!new_.closed()) return;
                for (; old_.ensure(1) == 1; old_.pop(1)) hunks_.remove(old_.line(0));
                return;
            }
            if (old_ended) {
                for (; new_.ensure(1) == 1; new_.pop(1)) hunks_.add(new_.line(0));
                if (!new_.closed()) return;
                continue;
            }
            if (!change_region()) return;
        }
    }

    // Places the changed region that starts at the two fronts; false when more of the new text
    // is needed to find its end.
    bool change_region() {
        for (std::size_t& window = window_;; window *= 2) {
            const std::size_t old_known = old_.ensure(window + kSync);
            const std::size_t new_known = new_.ensure(window + kSync);
            if (new_known < window + kSync && !new_.closed()) return false;
            const std::size_t old_span = std::min(window, old_known);
            const std::size_t new_span = std::min(window, new_known);
            if (const auto end = region_end(old_span, new_span)) {
                place(end->first, end->second);
                window = kFirstWindow;
                return true;
            }
            if (window >= kDiffWindow || (old_known < window && new_known < window)) {
                place(old_span, new_span);
                window = kFirstWindow;
                return true;
            }
        }
    }

    // The first lines of each text past which kSync lines agree (or both texts end), with the
    // fewest lines before them in all, the old one at most `old_span` and the new one at most
    // `new_span` lines ahead; nothing when there is none.
    std::optional<std::pair<std::size_t, std::size_t>> region_end(std::size_t old_span, std::size_t new_span) {
        // A key of the kSync lines from a place: their hashes, and the end of the text where it
        // comes first. Equal keys are compared line by line before they count.
        const auto key = [](LineQueue& lines, std::size_t from) {
            std::size_t hash = 0x9e3779b97f4a7c15u;
            for (std::size_t k = from; k < from + kSync; ++k) {
                const bool ended = lines.ended_at(k);
                hash = (hash ^ (ended ? 0x51u : std::hash<std::string_view>{}(lines.line(k)))) * 0x100000001b3u;
                if (ended) break;
            }
            return hash;
        };
        const auto agree = [&](std::size_t old_at, std::size_t new_at) {
            for (std::size_t k = 0; k < kSync; ++k) {
                const bool old_ended = old_.ended_at(old_at + k);
                const bool new_ended = new_.ended_at(new_at + k);
                if (old_ended || new_ended) return old_ended && new_ended;
                if (old_.line(old_at + k) != new_.line(new_at + k)) return false;
            }
            return true;
        };
        // Places 0 to span on each side: their kSync lines are known, or the text ends among them.
        const std::size_t new_places = new_span + 1;
        const std::size_t old_places = old_span + 1;
        std::unordered_map<std::size_t, std::size_t> first_new;  // key -> the first new place with it
        for (std::size_t at = 0; at < new_places; ++at) first_new.try_emplace(key(new_, at), at);
        std::optional<std::pair<std::size_t, std::size_t>> best;
        for (std::size_t at = 0; at < old_places && (!best || at < best->first + best->second); ++at) {
            const auto found = first_new.find(key(old_, at));
            if (found == first_new.end() || !agree(at, found->second)) continue;
            if (!best || at + found->second < best->first + best->second) best = {at, found->second};
        }
        return best;
    }

    // The `old_count` lines at the old front and the `new_count` at the new front as their
    // shortest edit script, or removed and added whole.
    void place(std::size_t old_count, std::size_t new_count) {
        std::vector<std::string_view> a, b;
        for (std::size_t k = 0; k < old_count; ++k) a.push_back(old_.line(k));
        for (std::size_t k = 0; k < new_count; ++k) b.push_back(new_.line(k));
        std::vector<Edit> script;
        // Where no line of one side stands on the other (every line end changed, say), the
        // script is plain; only otherwise is the shortest one sought.
        const std::unordered_set<std::string_view> added(b.begin(), b.end());
        const bool shared =
            std::any_of(a.begin(), a.end(), [&](std::string_view line) { return added.count(line) != 0; });
        std::optional<std::vector<Edit>> shortest;
        if (shared) shortest = shortest_script(a, b);
        if (shortest) {
            script = std::move(*shortest);
        } else {
            script.assign(old_count, Edit::kRemove);
            script.insert(script.end(), new_count, Edit::kAdd);
        }
        std::size_t x = 0, y = 0;
        for (const Edit edit : script) {
            switch (edit) {
                case Edit::kKeep: hunks_.keep(a[x++]), ++y; break;
                case Edit::kRemove: hunks_.remove(a[x++]); break;
                case Edit::kAdd: hunks_.add(b[y++]); break;
            }
        }
        old_.pop(old_count);
        new_.pop(new_count);
    }

    LineQueue old_;
    LineQueue new_;
    Hunks& hunks_;
    std::size_t window_ = kFirstWindow;  // how far the search for the end of the current region has looked
};

// Runs the bounded search between `old_text` and the text of `new_text` into `hunks`; false when
// the hunks' output refused a piece.
bool run_bounded(std::string_view old_text, const TextSource& new_text, Hunks& hunks) {
    LineScript script(old_text, hunks);
    if (!new_text([&](std::string_view piece) { return script.take(piece); })) return false;
    return script.finish();
}

// ---------------------------------------------------------------------------------------------
// The shortest script

// Splits the pieces of a text into lines as they come, handing each whole line to `take` as a
// view that lasts for the call; a line that spans pieces is gathered first. `take` returns false
// to stop.
class LineSplitter {
public:
    template <class Take>
    bool piece(std::string_view piece, Take& take) {
        while (!piece.empty()) {
            const std::size_t feed = piece.find('\n');
            if (feed == std::string_view::npos) {
                partial_.append(piece);
                return true;
            }
            bool going;
            if (partial_.empty()) {
                going = take(piece.substr(0, feed + 1));
            } else {
                partial_.append(piece.substr(0, feed + 1));
                going = take(std::string_view(partial_));
                partial_.clear();
            }
            if (!going) return false;
            piece.remove_prefix(feed + 1);
        }
        return true;
    }

    // Whether no line is being gathered.
    [[nodiscard]] bool empty() const noexcept { return partial_.empty(); }

    // After the last piece: the last line, when it has no line feed.
    template <class Take>
    bool finish(Take& take) {
        if (partial_.empty()) return true;
        const bool going = take(std::string_view(partial_));
        std::string().swap(partial_);
        return going;
    }

private:
    std::string partial_;
};

// The line of `text` that starts at `at`, with its line feed.
std::string_view line_from(std::string_view text, std::size_t at) {
    const std::size_t feed = text.find('\n', at);
    return text.substr(at, feed == std::string_view::npos ? std::string_view::npos : feed + 1 - at);
}

constexpr std::uint32_t kNoLine = UINT32_MAX;  // a new line with no old line of its bytes

// The old text's lines from a byte offset on, each known by the number of the first of them with
// the same bytes, found by their bytes through an open-addressing table. Holds 4 bytes a line and
// a table of 8 to 16 bytes a distinct line.
class OldLines {
public:
    // False when the lines or their bytes are too many to be numbered in 32 bits, or the lines so
    // short that their numbers and table would take more than twice their bytes (and 64 MB).
    bool read(std::string_view text, std::size_t from) {
        if (text.size() - from >= kNoLine) return false;
        const auto lines =
            static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), '\n')) +
            1;
        std::size_t slots = 2;
        while (slots < 2 * lines) slots *= 2;
        if (4 * (lines + 1 + slots) > 2 * (text.size() - from) + (std::size_t{64} << 20)) return false;
        text_ = text.substr(from);
        for (std::size_t at = 0; at < text_.size();) {
            starts_.push_back(static_cast<std::uint32_t>(at));
            const std::size_t feed = text_.find('\n', at);
            at = feed == std::string_view::npos ? text_.size() : feed + 1;
        }
        starts_.push_back(static_cast<std::uint32_t>(text_.size()));
        slots_.assign(slots, kNoLine);
        for (std::size_t k = 0; k < size(); ++k) {
            std::uint32_t& slot = slot_of(line(k));
            if (slot == kNoLine) slot = static_cast<std::uint32_t>(k);
        }
        return true;
    }

    [[nodiscard]] std::size_t size() const noexcept { return starts_.size() - 1; }
    [[nodiscard]] std::string_view line(std::size_t k) const noexcept {
        return text_.substr(starts_[k], starts_[k + 1] - starts_[k]);
    }
    // The number of the first line with the bytes `bytes`, or kNoLine.
    [[nodiscard]] std::uint32_t find(std::string_view bytes) { return slot_of(bytes); }
    // Gives back the table; line() still works.
    void forget_bytes() { std::vector<std::uint32_t>().swap(slots_); }

private:
    // The slot of the table that holds the first line with the bytes `bytes`, or the empty slot
    // where it would go.
    std::uint32_t& slot_of(std::string_view bytes) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = std::hash<std::string_view>{}(bytes)&mask;; slot = (slot + 1) & mask) {
            if (slots_[slot] == kNoLine || line(slots_[slot]) == bytes) return slots_[slot];
        }
    }

    std::string_view text_;              // from the first line on
    std::vector<std::uint32_t> starts_;  // of the lines in text_, and its end
    std::vector<std::uint32_t> slots_;   // line numbers, kNoLine for an empty slot
};

// The longest common subsequence of two sequences of line numbers, by Myers' search for the
// middle snake (E. W. Myers, "An O(ND) Difference Algorithm and Its Variations", 1986, section
// 4b): each part is split where a shortest path crosses its middle, so memory stays linear.
// Stops, unfinished, once `budget` steps (diagonals tried and lines compared) are spent.
class CommonLines {
public:
    CommonLines(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, std::size_t budget)
        : a_(a), b_(b), a_kept(a.size()), b_kept(b.size()), budget_(budget) {}

    // False when the budget ran out.
    bool run() { return solve(0, a_.size(), 0, b_.size()); }

    const std::vector<std::uint32_t>& a_;
    const std::vector<std::uint32_t>& b_;
    std::vector<bool> a_kept;  // the lines of each side in the subsequence
    std::vector<bool> b_kept;

private:
    bool spend(std::size_t steps) {
        spent_ += steps;
        return spent_ <= budget_;
    }

    bool solve(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
        while (a0 < a1 && b0 < b1 && a_[a0] == b_[b0]) a_kept[a0++] = b_kept[b0++] = true;
        while (a0 < a1 && b0 < b1 && a_[a1 - 1] == b_[b1 - 1]) a_kept[--a1] = b_kept[--b1] = true;
        if (!spend(1) || a0 == a1 || b0 == b1) return spent_ <= budget_;
        bool shared = true;
        const auto split = middle(a0, a1, b0, b1, shared);
        if (!shared) return true;
        if (!split) return false;
        return solve(a0, split->first, b0, split->second) && solve(split->first, a1, split->second, b1);
    }

    using Index = std::ptrdiff_t;

    // The part that middle() searches: its lines a0..a1 and b0..b1, and what both searches use.
    struct Part {
        std::size_t a0, a1, b0, b1;
        Index n, m;    // the lengths of the two sides
        Index delta;   // n - m
        Index most;    // the steps after which the two searches have met
        Index offset;  // of diagonal 0 in a search's table
        bool odd;      // delta is odd: the forward search finds where they meet, else the backward one
    };

    // One of middle()'s two searches: on diagonal k the furthest x that a path has reached, from
    // the start (forward) or counted back from the end (backward), -1 where none has; and how
    // many diagonals at either end have run out of the part.
    struct Search {
        std::vector<Index> furthest;
        Index start = 0;
        Index end = 0;

        Index& at(const Part& part, Index k) { return furthest[static_cast<std::size_t>(part.offset + k)]; }
        Index at(const Part& part, Index k) const { return furthest[static_cast<std::size_t>(part.offset + k)]; }
    };

    enum class Step { kGoOn, kMet, kSpent };

    // Whether the lines at x and y of the part are equal, counted from its start or from its end.
    template <bool kBackward>
    bool same_line(const Part& part, Index x, Index y) const {
        if constexpr (kBackward) {
            return a_[part.a1 - 1 - static_cast<std::size_t>(x)] == b_[part.b1 - 1 - static_cast<std::size_t>(y)];
        } else {
            return a_[part.a0 + static_cast<std::size_t>(x)] == b_[part.b0 + static_cast<std::size_t>(y)];
        }
    }

    // Step `d` of the search `self`, the other one being `other`: kMet with the point on a shortest
    // path in `met` when the two meet, kSpent when the budget ran out.
    template <bool kBackward>
    Step step(const Part& part, Index d, Search& self, const Search& other, std::pair<std::size_t, std::size_t>& met) {
        for (Index k = -d + self.start; k <= d - self.end; k += 2) {
            Index x = (k == -d || (k != d && self.at(part, k - 1) < self.at(part, k + 1))) ? self.at(part, k + 1)
                                                                                           : self.at(part, k - 1) + 1;
            Index y = x - k;
            const Index from = x;
            while (x < part.n && y < part.m && same_line<kBackward>(part, x, y)) ++x, ++y;
            if (!spend(static_cast<std::size_t>(x - from) + 1)) return Step::kSpent;
            self.at(part, k) = x;
            if (x > part.n) {
                self.end += 2;
                continue;
            }
            if (y > part.m) {
                self.start += 2;
                continue;
            }
            const Index k_other = part.delta - k;
            if (part.odd == kBackward || k_other < -part.most || k_other > part.most) continue;
            const Index x_other = other.at(part, k_other);
            if (x_other == -1 || x < part.n - x_other) continue;
            // The point is the forward search's: its x and y from the start.
            const Index x_met = kBackward ? x_other : x;
            met = {part.a0 + static_cast<std::size_t>(x_met),
                   part.b0 + static_cast<std::size_t>(x_met - (kBackward ? k_other : k))};
            return Step::kMet;
        }
        return Step::kGoOn;
    }

    // A point on a shortest path through the part, past its first half; nothing when the budget
    // ran out, or when the part has no line in common (`shared` then false).
    std::optional<std::pair<std::size_t, std::size_t>> middle(std::size_t a0, std::size_t a1, std::size_t b0,
                                                              std::size_t b1, bool& shared) {
        const auto n = static_cast<Index>(a1 - a0);
        const auto m = static_cast<Index>(b1 - b0);
        const Index most = (n + m + 1) / 2;
        const Part part{a0, a1, b0, b1, n, m, n - m, most, most + 1, ((n - m) & 1) != 0};
        if (!spend(static_cast<std::size_t>(2 * most + 3))) return std::nullopt;
        Search forward{std::vector<Index>(static_cast<std::size_t>(2 * most + 3), -1)};
        Search backward{forward.furthest};
        forward.at(part, 1) = 0;
        backward.at(part, 1) = 0;
        std::pair<std::size_t, std::size_t> met;
        for (Index d = 0; d < most; ++d) {
            Step result = step<false>(part, d, forward, backward, met);
            if (result == Step::kGoOn) result = step<true>(part, d, backward, forward, met);
            if (result == Step::kMet) return met;
            if (result == Step::kSpent) return std::nullopt;
        }
        // The two searches meet within `most` steps unless no line of the part is common: the
        // script then keeps none of it.
        shared = false;
        return std::nullopt;
    }

    std::size_t spent_ = 0;
    std::size_t budget_;
};

// The shortest line script between an old text and a new one: the lines equal at the start of
// both, then for the old lines after them and for the new ones whether each is kept.
struct ShortestScript {
    std::size_t equal_lines = 0;  // at the start of both texts
    std::size_t rest = 0;         // the byte offset in the old text where the lines after them begin
    OldLines old_lines;           // the old lines from `rest` on
    std::vector<bool> old_kept;
    std::vector<bool> new_kept;
};

// The new text as the search needs it: the lines past the equal ones at the start that stand in
// the old text too, as the old line with their bytes and their own number (lines of the new text
// alone are only counted), and which old lines some new line has the bytes of.
struct NewLines {
    std::vector<std::uint32_t> b, b_line;
    std::size_t count = 0;
    std::vector<bool> old_seen;  // by old line number
};

// Reads the new text once into `script` (the equal lines at the start, the old lines after them)
// and `lines`; false when there are too many lines or the new text stopped early.
bool read_new_lines(std::string_view old_text, const TextSource& new_text, ShortestScript& script, NewLines& lines) {
    bool parted = false;  // past the equal lines at the start
    bool too_many = false;
    const auto part = [&] {
        parted = true;
        if (!script.old_lines.read(old_text, script.rest)) too_many = true;
        lines.old_seen.assign(script.old_lines.size(), false);
    };
    auto take = [&](std::string_view line) {
        if (!parted) {
            if (script.rest < old_text.size() && line_from(old_text, script.rest) == line) {
                ++script.equal_lines;
                script.rest += line.size();
                return true;
            }
            part();
        }
        if (too_many || lines.count + 1 >= kNoLine) return !(too_many = true);
        const std::uint32_t id = script.old_lines.find(line);
        if (id != kNoLine) {
            lines.old_seen[id] = true;
            lines.b.push_back(id);
            lines.b_line.push_back(static_cast<std::uint32_t>(lines.count));
        }
        ++lines.count;
        return true;
    };
    LineSplitter splitter;
    const auto take_piece = [&](std::string_view piece) {
        // A piece of whole lines that the old text holds next is equal lines all through: passed
        // over at once, without splitting it (a formatter hands its input's own bytes so).
        if (!parted && splitter.empty() && !piece.empty() && piece.back() == '\n' &&
            old_text.substr(script.rest).starts_with(piece)) {
            script.equal_lines += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
            script.rest += piece.size();
            return true;
        }
        return splitter.piece(piece, take);
    };
    if (!new_text(take_piece) || !splitter.finish(take)) return false;
    if (!parted) part();
    return !too_many;
}

// Keeps the equal lines at the end of both texts as they are (taking them from `lines`), and
// gives the old lines before them that stand on both sides, with their numbers: what the search
// is made on.
void old_lines_to_search(ShortestScript& script, NewLines& lines, std::vector<std::uint32_t>& a,
                         std::vector<std::uint32_t>& a_line) {
    OldLines& old_lines = script.old_lines;
    std::size_t old_end = old_lines.size();
    std::size_t new_end = lines.count;
    for (; old_end > 0 && new_end > 0 && !lines.b.empty() && lines.b_line.back() == new_end - 1 &&
           old_lines.line(old_end - 1) == old_lines.line(lines.b.back());
         --old_end, --new_end) {
        script.old_kept[old_end - 1] = script.new_kept[new_end - 1] = true;
        lines.b.pop_back();
        lines.b_line.pop_back();
    }
    for (std::size_t k = 0; k < old_end; ++k) {
        const std::uint32_t id = old_lines.find(old_lines.line(k));
        if (!lines.old_seen[id]) continue;
        a.push_back(id);
        a_line.push_back(static_cast<std::uint32_t>(k));
    }
}

// Finds the shortest script, reading the new text once; nothing when it would cost more than
// `bounds` allow (or the new text stopped early).
std::unique_ptr<ShortestScript> shortest_line_script(std::string_view old_text, const TextSource& new_text,
                                                     const DiffBounds& bounds) {
    auto script = std::make_unique<ShortestScript>();
    NewLines lines;
    if (!read_new_lines(old_text, new_text, *script, lines)) return nullptr;
    script->old_kept.assign(script->old_lines.size(), false);
    script->new_kept.assign(lines.count, false);
    std::vector<std::uint32_t> a, a_line;  // the old lines to search, and their numbers
    old_lines_to_search(*script, lines, a, a_line);
    script->old_lines.forget_bytes();
    std::vector<bool>().swap(lines.old_seen);
    const std::size_t count = script->old_kept.size() + script->new_kept.size();
    const std::size_t per_line = bounds.cost_per_line;
    const std::size_t budget =
        per_line != 0 && count > SIZE_MAX / per_line ? SIZE_MAX : std::max(bounds.least_cost, count * per_line);
    CommonLines common(a, lines.b, budget);
    if (!common.run()) return nullptr;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (common.a_kept[k]) script->old_kept[a_line[k]] = true;
    }
    for (std::size_t k = 0; k < lines.b.size(); ++k) {
        if (common.b_kept[k]) script->new_kept[lines.b_line[k]] = true;
    }
    return script;
}

// Hands the shortest script to `hunks`, the new text's lines from `new_text` when it is given
// (writing), else none (placing); false when the hunks' output refused a piece.
bool run_shortest(std::string_view old_text, const ShortestScript& script, const TextSource* new_text, Hunks& hunks) {
    const OldLines& old_lines = script.old_lines;
    std::size_t old_at = 0;  // the next old line past the equal start
    // Each run of changes gives its removes first, then its adds.
    const auto removes = [&] {
        while (old_at < old_lines.size() && !script.old_kept[old_at]) hunks.remove(old_lines.line(old_at++));
    };
    std::size_t equal_at = 0;  // the byte offset of the next equal line at the start
    std::size_t new_at = 0;    // the next new line past the equal start
    auto take = [&](std::string_view line) {
        if (equal_at < script.rest) {
            // Context lines are held as views: of the old text, which stays.
            const std::string_view old_line = line_from(old_text, equal_at);
            hunks.keep(old_line);
            equal_at += old_line.size();
            return hunks.ok();
        }
        removes();
        if (script.new_kept[new_at++]) {
            hunks.keep(old_lines.line(old_at++));
        } else {
            hunks.add(line);
        }
        return hunks.ok();
    };
    if (new_text != nullptr) {
        LineSplitter splitter;
        if (!(*new_text)([&](std::string_view piece) { return splitter.piece(piece, take); }) || !splitter.finish(take))
            return false;
    } else {
        for (std::size_t k = 0; k < script.equal_lines; ++k) (void)take({});
        for (std::size_t k = 0; k < script.new_kept.size(); ++k) (void)take({});
    }
    removes();
    return hunks.finish();
}

}  // namespace

ChangedRanges changed_ranges(std::string_view old_text, const TextSource& new_text, const DiffBounds& bounds) {
    Hunks hunks;
    ChangedRanges changed;
    if (const auto script = shortest_line_script(old_text, new_text, bounds)) {
        // Equal texts change no line.
        if (script->rest == old_text.size() && script->new_kept.empty()) return changed;
        (void)run_shortest(old_text, *script, nullptr, hunks);
    } else {
        (void)run_bounded(old_text, new_text, hunks);
        changed.approximate = true;
    }
    changed.ranges = std::move(hunks.ranges());
    if (changed.ranges.empty()) changed.approximate = false;
    return changed;
}

DiffOutcome write_unified_diff(std::string_view old_text, const TextSource& new_text, std::string_view old_name,
                               std::string_view new_name, const PieceSink& out, const DiffBounds& bounds) {
    Hunks placing;
    const auto script = shortest_line_script(old_text, new_text, bounds);
    if (script) {
        if (script->rest == old_text.size() && script->new_kept.empty()) return DiffOutcome::kEqual;
        (void)run_shortest(old_text, *script, nullptr, placing);
    } else {
        (void)run_bounded(old_text, new_text, placing);
    }
    if (placing.placed().empty()) return DiffOutcome::kEqual;
    Hunks writing(placing.placed(), old_name, new_name, out);
    const bool written =
        script ? run_shortest(old_text, *script, &new_text, writing) : run_bounded(old_text, new_text, writing);
    return written ? DiffOutcome::kWritten : DiffOutcome::kRefused;
}

std::string unified_diff(std::string_view old_text, std::string_view new_text, std::string_view old_name,
                         std::string_view new_name, const DiffBounds& bounds) {
    std::string diff;
    (void)write_unified_diff(
        old_text, [&](const PieceSink& sink) { return sink(new_text); }, old_name, new_name,
        [&](std::string_view piece) {
            diff += piece;
            return true;
        },
        bounds);
    return diff;
}

}  // namespace admin_cli::document
