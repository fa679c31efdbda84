// The line differences: hunks and their headers word for word, the changed ranges, and diffs of
// generated texts that the real `patch -p0` and `git apply -p0` turn into the new text.
#include "document/unified_diff.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support.hpp"

namespace admin_cli::testing {
namespace {

using document::changed_ranges;
using document::LineRange;
using document::PieceSink;
using document::unified_diff;

// Lines "1\n" to "N\n".
std::string numbered(int first, int last) {
    std::string text;
    for (int n = first; n <= last; ++n) text += std::to_string(n) + "\n";
    return text;
}

TEST(UnifiedDiff, HunksWithTheirHeadersContextAndLineEnds) {
    const std::string ten = numbered(1, 10);
    const struct {
        const char* what;
        std::string old_text;
        std::string new_text;
        std::string diff;
    } cases[] = {
        {"equal texts give nothing", ten, ten, ""},
        {"a line in the middle, three lines of context each side", ten, numbered(1, 4) + "five\n" + numbered(6, 10),
         "--- f\n+++ f\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
        {"changes six lines apart share a hunk", numbered(1, 12),
         "one\n" + numbered(2, 7) + "eight\n" + numbered(9, 12),
         "--- f\n+++ f\n@@ -1,11 +1,11 @@\n-1\n+one\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+eight\n 9\n 10\n 11\n"},
        {"changes seven lines apart are two hunks", numbered(1, 12),
         "one\n" + numbered(2, 8) + "nine\n" + numbered(10, 12),
         "--- f\n+++ f\n@@ -1,4 +1,4 @@\n-1\n+one\n 2\n 3\n 4\n@@ -6,7 +6,7 @@\n 6\n 7\n 8\n-9\n+nine\n 10\n 11\n 12\n"},
        {"removed and added lines, removes first", ten, numbered(1, 2) + "x\n" + numbered(6, 10),
         "--- f\n+++ f\n@@ -1,8 +1,6 @@\n 1\n 2\n-3\n-4\n-5\n+x\n 6\n 7\n 8\n"},
        {"the last line without its line feed", "a\nb\nc", "a\nb\nc\n",
         "--- f\n+++ f\n@@ -1,3 +1,3 @@\n a\n b\n-c\n\\ No newline at end of file\n+c\n"},
        {"a line feed taken away", "a\nb\n", "a\nb",
         "--- f\n+++ f\n@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ No newline at end of file\n"},
        {"a last line without line feed on both sides is context", "a\nb\nc\nd", "x\nb\nc\nd",
         "--- f\n+++ f\n@@ -1,4 +1,4 @@\n-a\n+x\n b\n c\n d\n\\ No newline at end of file\n"},
        {"carriage returns are part of a line", "a\r\nb\r\n", "a\nb\r\n",
         "--- f\n+++ f\n@@ -1,2 +1,2 @@\n-a\r\n+a\n b\r\n"},
        {"an empty old text: a range of no lines starts at line 0", "", "a\n", "--- f\n+++ f\n@@ -0,0 +1,1 @@\n+a\n"},
        {"lines at the end", "a\n", "a\nb\n", "--- f\n+++ f\n@@ -1,1 +1,2 @@\n a\n+b\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unified_diff(c.old_text, c.new_text, "f", "f"), c.diff) << c.what;
    }
}

// A name stands as it is unless a patch program or a terminal would take it otherwise; then it is
// quoted with C escapes, octal for every byte outside printable ASCII.
TEST(UnifiedDiff, NamesQuotedWhereTheyWouldBeReadOtherwise) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"dir/f.json", "dir/f.json"},
        {"caf\xc3\xa9.json", "caf\xc3\xa9.json"},
        {"dir/old name.json", "\"dir/old name.json\""},
        {" lead.json", "\" lead.json\""},
        {"trail.json ", "\"trail.json \""},
        {"x\"y\\z\n", "\"x\\\"y\\\\z\\n\""},
        {"tab\there\r", "\"tab\\there\\r\""},
        {"ctl\x01\x7f", "\"ctl\\001\\177\""},
        {"c1\xc2\x9b caf\xc3\xa9", "\"c1\\302\\233 caf\\303\\251\""},
        {"bad\xff", "\"bad\\377\""},
        {"bidi\xe2\x80\xae", "\"bidi\\342\\200\\256\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unified_diff("a\n", "b\n", c.name, c.name),
                  "--- " + c.shown + "\n+++ " + c.shown + "\n@@ -1,1 +1,1 @@\n-a\n+b\n")
            << c.name;
    }
}

TEST(UnifiedDiff, ChangedRangesNameTheOldLines) {
    const auto ranges = [](std::string_view old_text, std::string_view new_text) {
        return changed_ranges(old_text, [&](const PieceSink& sink) { return sink(new_text); }).ranges;
    };
    const struct {
        const char* what;
        std::string old_text;
        std::string new_text;
        std::vector<LineRange> ranges;
    } cases[] = {
        {"equal", numbered(1, 5), numbered(1, 5), {}},
        {"one line and three lines",
         numbered(1, 12),
         "x\n" + numbered(2, 8) + "y\nz\n" + numbered(12, 12),
         {{1, 1}, {9, 3}}},
        {"lines put in before line 3, and at the end", numbered(1, 4), "1\n2\nnew\n3\n4\nend\n", {{3, 0}, {5, 0}}},
        {"lines taken out", numbered(1, 6), "1\n4\n5\n6\n", {{2, 2}}},
        {"a missing final line feed is the last line's", "a\nb", "a\nb\n", {{2, 1}}},
        {"every line of a one-line text", "[1,2]", "[\n1,\n2\n]\n", {{1, 1}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ranges(c.old_text, c.new_text), c.ranges) << c.what;
}

// The new text handed a line or two at a time, the front pieces the old text's own lines: the
// ranges and the diff are those of the new text handed whole.
TEST(UnifiedDiff, PiecesThatTheOldTextHoldsAtItsFrontChangeNothing) {
    const struct {
        const char* what;
        std::string old_text;
        std::string new_text;
    } cases[] = {
        {"equal", numbered(1, 9), numbered(1, 9)},
        {"a line changed after equal ones", numbered(1, 9), numbered(1, 4) + "x\n" + numbered(6, 9)},
        {"lines put in at the end", numbered(1, 4), numbered(1, 6)},
        {"lines taken out at the end", numbered(1, 6), numbered(1, 4)},
        {"the last line feed gone", numbered(1, 4), numbered(1, 3) + "4"},
        {"a last line feed added", numbered(1, 3) + "4", numbered(1, 4)},
        {"a line that ends amid a piece", numbered(1, 4), "1\n2\n3x\n4\n"},
    };
    for (const auto& c : cases) {
        for (const std::size_t lines_a_piece : {1u, 2u}) {
            SCOPED_TRACE(std::string(c.what) + ", lines a piece: " + std::to_string(lines_a_piece));
            const auto in_pieces = [&](const PieceSink& sink) {
                std::string_view rest = c.new_text;
                while (!rest.empty()) {
                    std::size_t end = 0;
                    for (std::size_t k = 0; k < lines_a_piece && end < rest.size(); ++k) {
                        const std::size_t feed = rest.find('\n', end);
                        end = feed == std::string_view::npos ? rest.size() : feed + 1;
                    }
                    if (!sink(rest.substr(0, end))) return false;
                    rest.remove_prefix(end);
                }
                return true;
            };
            const auto whole = [&](const PieceSink& sink) { return sink(c.new_text); };
            EXPECT_EQ(changed_ranges(c.old_text, in_pieces).ranges, changed_ranges(c.old_text, whole).ranges);
            std::string diff;
            const auto outcome =
                document::write_unified_diff(c.old_text, in_pieces, "a", "a", [&](std::string_view piece) {
                    diff += piece;
                    return true;
                });
            EXPECT_EQ(outcome == document::DiffOutcome::kEqual, c.old_text == c.new_text);
            EXPECT_EQ(diff, unified_diff(c.old_text, c.new_text, "a", "a"));
        }
    }
}

// Texts of lines from a small alphabet, so that equal lines recur as a document's closing braces
// do, with some lines in carriage-return form and some texts without their last line feed; the
// new text is the old one edited at a few places.
struct TextPair {
    std::string old_text;
    std::string new_text;
};

std::vector<TextPair> generated_pairs() {
    std::mt19937 random(19);
    const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    const std::vector<std::string> alphabet = {"{", "}", "},", "\t\"a\": 1,", "\t\"b\": 2,", "]", "x", "y", ""};
    const auto line = [&] {
        std::string text = alphabet[static_cast<std::size_t>(pick(static_cast<int>(alphabet.size())))];
        if (pick(4) == 0) text += std::to_string(pick(50));
        return text + (pick(10) == 0 ? "\r\n" : "\n");
    };
    std::vector<TextPair> pairs;
    for (int round = 0; round < 40; ++round) {
        std::vector<std::string> old_lines(static_cast<std::size_t>(pick(60)));
        for (auto& text : old_lines) text = line();
        std::vector<std::string> new_lines = old_lines;
        for (int edit = pick(5); edit >= 0; --edit) {
            const auto at = static_cast<std::ptrdiff_t>(pick(static_cast<int>(new_lines.size()) + 1));
            const int removed = std::min(pick(4), static_cast<int>(new_lines.size() - static_cast<std::size_t>(at)));
            new_lines.erase(new_lines.begin() + at, new_lines.begin() + at + removed);
            for (int added = pick(4); added > 0; --added) new_lines.insert(new_lines.begin() + at, line());
        }
        TextPair pair;
        for (const auto& text : old_lines) pair.old_text += text;
        for (const auto& text : new_lines) pair.new_text += text;
        if (pick(4) == 0 && pair.old_text.ends_with('\n')) pair.old_text.pop_back();
        if (pick(4) == 0 && pair.new_text.ends_with('\n')) pair.new_text.pop_back();
        pairs.push_back(std::move(pair));
    }
    // Past the look-ahead and the edit script's bound: a long text rewritten whole, one edited at
    // many places far apart, and one line that becomes many.
    TextPair rewritten, scattered, unfolded;
    for (int n = 0; n < 3 * static_cast<int>(document::kDiffWindow); ++n) {
        rewritten.old_text += "old " + std::to_string(n) + "\n";
        rewritten.new_text += "new " + std::to_string(n) + "\n";
        scattered.old_text += std::to_string(n) + "\n";
        scattered.new_text += (n % 97 == 0 ? "changed " : "") + std::to_string(n) + "\n";
        unfolded.old_text += std::to_string(n) + ",";
        unfolded.new_text += std::to_string(n) + ",\n";
    }
    pairs.push_back(std::move(rewritten));
    pairs.push_back(std::move(scattered));
    pairs.push_back(std::move(unfolded));
    return pairs;
}

// The number of lines that a shortest edit script between the two texts removes and adds: the
// lines of both less twice their longest common subsequence (one row of the table at a time).
std::size_t shortest_edits(std::string_view old_text, std::string_view new_text) {
    const auto lines = [](std::string_view text) {
        std::vector<std::string_view> split;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
            split.push_back(text.substr(at, end - at));
            at = end;
        }
        return split;
    };
    const std::vector<std::string_view> a = lines(old_text);
    const std::vector<std::string_view> b = lines(new_text);
    std::vector<std::size_t> row(b.size() + 1, 0);
    for (const std::string_view line : a) {
        std::size_t diagonal = 0;  // the row before, one column back
        for (std::size_t j = 0; j < b.size(); ++j) {
            const std::size_t above = row[j + 1];
            row[j + 1] = line == b[j] ? diagonal + 1 : std::max(row[j], above);
            diagonal = above;
        }
    }
    return a.size() + b.size() - 2 * row.back();
}

// The lines that a unified diff removes and adds.
std::size_t edits_of(std::string_view diff) {
    std::size_t edits = 0;
    std::size_t line = 0;
    for (std::size_t at = 0; at < diff.size(); ++line) {
        const std::size_t end = std::min(diff.find('\n', at), diff.size() - 1) + 1;
        if (line >= 2 && (diff[at] == '-' || diff[at] == '+')) ++edits;
        at = end;
    }
    return edits;
}

// Lines of a document whose entries look alike, as a registry document's do: the same closing
// braces and keys again and again, so that three equal lines recur far from where they belong.
std::string alike_entries(int entries, const std::string& indent) {
    std::string text = "[\n";
    for (int n = 0; n < entries; ++n) {
        text += indent + "{\n" + indent + indent + "\"name\": \"" + std::to_string(n % 3) + "\",\n";
        for (const char* day : {"Monday", "Tuesday"}) {
            text += indent + indent + "\"" + day + "\": {\n";
            text += indent + indent + indent + "\"closed\": false\n";
            text += indent + indent + "},\n";
        }
        text += indent + "},\n";
    }
    return text + "]\n";
}

// The script is a shortest one wherever finding it costs little: as long as a longest common
// subsequence leaves, on generated texts and on lines re-indented among lines that look alike;
// past the cost, the bounded search still gives a sound diff and says that its ranges are
// approximate.
TEST(UnifiedDiff, TheScriptIsAShortestOneWhereTheCostAllows) {
    const std::vector<TextPair> pairs = generated_pairs();
    ASSERT_FALSE(pairs.empty());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const TextPair& pair = pairs[i];
        EXPECT_EQ(edits_of(unified_diff(pair.old_text, pair.new_text, "f", "f")),
                  shortest_edits(pair.old_text, pair.new_text))
            << "pair " << i;
        const auto changed = changed_ranges(pair.old_text, [&](const PieceSink& sink) { return sink(pair.new_text); });
        EXPECT_FALSE(changed.approximate) << "pair " << i;
    }
    // Lines 39 to 51 indented with spaces where the rest has tabs: only they are named.
    const std::string laid_out = alike_entries(12, "\t");
    std::string reindented;
    std::size_t line = 1;
    for (std::size_t at = 0; at < laid_out.size(); ++line) {
        const std::size_t end = laid_out.find('\n', at) + 1;
        std::string text = laid_out.substr(at, end - at);
        if (line >= 39 && line <= 51) text = replaced_all(text, "\t", "    ");
        reindented += text;
        at = end;
    }
    const auto source = [&](const PieceSink& sink) { return sink(laid_out); };
    const auto exact = changed_ranges(reindented, source);
    EXPECT_EQ(exact.ranges, (std::vector<LineRange>{{39, 13}}));
    EXPECT_FALSE(exact.approximate);
    EXPECT_EQ(edits_of(unified_diff(reindented, laid_out, "f", "f")), 26u);
    const document::DiffBounds none{0, 0};
    const auto bounded = changed_ranges(reindented, source, none);
    EXPECT_TRUE(bounded.approximate);
    EXPECT_FALSE(bounded.ranges.empty());
    EXPECT_GE(edits_of(unified_diff(reindented, laid_out, "f", "f", none)), 26u);
    EXPECT_FALSE(changed_ranges(laid_out, source, none).approximate) << "equal texts have no ranges to be unsure of";
}

// A folder of its own under the build folder, made a git repository so that `git apply` works
// on it alone; removed with everything in it.
struct PatchFolder {
    std::filesystem::path path = std::filesystem::path(kBinaryDir) / ("diff_test." + std::to_string(::getpid()));
    PatchFolder() {
        std::filesystem::create_directories(path);
        run_process({"/usr/bin/git", "init", "-q", path.string()});
    }
    ~PatchFolder() { std::filesystem::remove_all(path); }
};

// Names that need quoting reach the right file with both patch programs.
TEST(UnifiedDiffAppliedRun, QuotedNamesReachTheirFiles) {
    if (::access("/usr/bin/patch", X_OK) != 0 || ::access("/usr/bin/git", X_OK) != 0)
        GTEST_SKIP() << "patch or git is not installed (apt-get install patch git)";
    PatchFolder folder;
    const std::string names[] = {"old name.json", " lead.json",    "trail.json ",     "tab\there",
                                 "line\nbreak",   "quote\"d",      "back\\slash",     "ctl\x01\x7f",
                                 "bad\xff.json",  "caf\xc3\xa9 x", "bidi\xe2\x80\xae"};
    for (const std::string& name : names) {
        const std::string diff = unified_diff("a\nb\n", "a\nc\n", name, name);
        const std::vector<std::vector<std::string>> appliers = {
            {"/usr/bin/patch", "-p0", "--quiet", "--no-backup-if-mismatch"},
            {"/usr/bin/git", "apply", "-p0", "-"},
        };
        for (const auto& applier : appliers) {
            std::ofstream(folder.path / name, std::ios::binary) << "a\nb\n";
            ProcessOptions options;
            options.input = diff;
            options.working_directory = folder.path.string();
            const ProcessResult result = run_process(applier, options);
            EXPECT_EQ(result.status, 0) << applier[0] << " on " << name << ": " << result.out << result.err << diff;
            EXPECT_EQ(read_file((folder.path / name).string()), "a\nc\n") << applier[0] << " on " << name;
        }
        std::filesystem::remove(folder.path / name);
    }
}

// Every diff applies with both patch programs and gives exactly the new text; the new text handed
// over in small pieces gives the same diff as handed over whole.
TEST(UnifiedDiffAppliedRun, PatchAndGitApplyMakeTheNewText) {
    if (::access("/usr/bin/patch", X_OK) != 0 || ::access("/usr/bin/git", X_OK) != 0)
        GTEST_SKIP() << "patch or git is not installed (apt-get install patch git)";
    PatchFolder folder;
    const std::string file = (folder.path / "f.txt").string();
    const std::vector<TextPair> pairs = generated_pairs();
    ASSERT_FALSE(pairs.empty());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const TextPair& pair = pairs[i];
        SCOPED_TRACE("pair " + std::to_string(i));
        const std::string diff = unified_diff(pair.old_text, pair.new_text, "f.txt", "f.txt");
        EXPECT_EQ(diff.empty(), pair.old_text == pair.new_text);
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}}) {
            std::string in_pieces;
            (void)document::write_unified_diff(
                pair.old_text,
                [&](const PieceSink& sink) {
                    for (std::size_t at = 0; at < pair.new_text.size(); at += piece) {
                        if (!sink(std::string_view(pair.new_text).substr(at, piece))) return false;
                    }
                    return true;
                },
                "f.txt", "f.txt",
                [&](std::string_view text) {
                    in_pieces += text;
                    return true;
                });
            EXPECT_EQ(in_pieces, diff) << "pieces of " << piece;
        }
        if (diff.empty()) continue;
        const std::vector<std::vector<std::string>> appliers = {
            {"/usr/bin/patch", "-p0", "--quiet", "--no-backup-if-mismatch"},
            {"/usr/bin/git", "apply", "-p0", "-"},
        };
        for (const auto& applier : appliers) {
            std::ofstream(file, std::ios::binary) << pair.old_text;
            ProcessOptions options;
            options.input = diff;
            options.working_directory = folder.path.string();
            const ProcessResult result = run_process(applier, options);
            EXPECT_EQ(result.status, 0) << applier[0] << ": " << result.out << result.err << diff;
            EXPECT_EQ(read_file(file), pair.new_text) << applier[0] << "\n" << diff;
        }
    }
}

}  // namespace
}  // namespace admin_cli::testing
