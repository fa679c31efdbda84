// The structural index against a byte-by-byte model of it, for every kernel this machine runs, at
// every alignment inside a 64-byte block; and the walk of the index (IndexedReader, read_restaurants)
// against the exact reader: it accepts nothing that the exact reader rejects and gives the same
// records.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "json/indexed_reader.hpp"
#include "json/reader.hpp"
#include "json/structural.hpp"
#include "json/utf8.hpp"
#include "models/restaurant.hpp"
#include "models/restaurant_json.hpp"
#include "support.hpp"

namespace admin_cli::json {
namespace {

// What an index of `text` holds: the offsets of its entries and whether it is valid.
struct Entries {
    std::vector<std::size_t> offsets;
    bool valid = true;

    friend bool operator==(const Entries&, const Entries&) = default;
};

std::ostream& operator<<(std::ostream& out, const Entries& entries) {
    out << (entries.valid ? "valid" : "invalid") << " [";
    for (const std::size_t offset : entries.offsets) out << ' ' << offset;
    return out << " ]";
}

// The index as the rules in structural.hpp state it, one byte at a time.
Entries model(std::string_view text) {
    Entries out;
    bool in_string = false;
    bool escaped = false;
    bool in_scalar = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
                out.offsets.push_back(i);
            } else if (c == '"') {
                in_string = false;
                out.offsets.push_back(i);
            }
            if (static_cast<unsigned char>(c) < 0x20) out.valid = false;
            continue;
        }
        const bool op = c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',';
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (escaped) {
            escaped = false;  // an escaped quote outside strings is part of a scalar run
        } else if (c == '"') {
            in_string = true;
            in_scalar = false;
            out.offsets.push_back(i);
            continue;
        }
        if (c == '\\') escaped = true;
        if (op) out.offsets.push_back(i);
        if (!op && !space && !in_scalar) out.offsets.push_back(i);
        in_scalar = !op && !space;
    }
    if (in_string) out.valid = false;
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    for (const auto* p = begin; p < end;) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const std::size_t length = utf8::sequence_length(p, end);
        if (length == 0) {
            out.valid = false;
            break;
        }
        p += length;
    }
    if (!out.valid) out.offsets.clear();
    return out;
}

// The whole index of `text` by `kernel`, taken part by part as a reader would. An invalid index
// is compared by its validity alone (it stops somewhere after the last valid part).
Entries indexed(std::string_view text, Kernel kernel) {
    StructuralIndex index(text, kernel);
    Entries out;
    const char* const* at = index.begin();
    for (;;) {
        while (at != index.end() && *at != StructuralIndex::end_mark()) {
            out.offsets.push_back(static_cast<std::size_t>(*at - text.data()));
            ++at;
        }
        if (at != index.end()) break;  // at the end entries
        at = index.advance(at);
    }
    EXPECT_GE(static_cast<std::size_t>(index.end() - at), StructuralIndex::kLookahead);
    EXPECT_TRUE(index.complete());
    out.valid = index.valid();
    if (!out.valid) out.offsets.clear();
    return out;
}

std::vector<Kernel> supported_kernels() {
    std::vector<Kernel> kernels;
    for (const Kernel kernel : kKernels) {
        if (kernel_supported(kernel)) kernels.push_back(kernel);
    }
    return kernels;
}

// Sets the kernel for one test and restores the one chosen before.
class ForcedKernel {
public:
    explicit ForcedKernel(Kernel kernel) : before_(active_kernel()) { EXPECT_TRUE(force_kernel(kernel)); }
    ~ForcedKernel() { force_kernel(before_); }
    ForcedKernel(const ForcedKernel&) = delete;
    ForcedKernel& operator=(const ForcedKernel&) = delete;

private:
    Kernel before_;
};

// Texts whose interesting part is shifted across a block boundary by the tests below.
const std::vector<std::string> kPieces = {
    R"({"hours": 11, "minutes": 30})",
    R"([1,-2.5e3,true,false,null,"x"])",
    R"(["a\"b", "c\\", "d\\\"", "e\\\\\"f", "\\\\\\\\"])",  // escaped quotes and even runs
    R"(["\u00e9\ud83d\ude00", "tab\there"])",
    "[\"Sch\xC3\xB6ne\", \"\xE2\x82\xAC\", \"\xF0\x9F\x98\x80\"]",  // two-, three-, four-byte sequences
    "[\"\xC3\"]",                                                   // a truncated sequence
    "[\"\xED\xA0\x80\", \"\xC0\xAF\", \"\xF4\x90\x80\x80\"]",       // surrogate, overlong, too large
    "[\"line\nbreak\"]",                                            // a control byte in a string
    "[\"unterminated",
    "[12\"x\" tru e 1.5x \\\"q\" , ]",  // scalars run into quotes, backslashes outside strings
    "\t\n\r {\"k\" : [ ] , \"\" : { } }\n",
    "[\x01, \x7F, \xFF]",
};

TEST(StructuralIndex, EveryKernelAgreesWithTheModelAtEveryAlignment) {
    const std::vector<Kernel> kernels = supported_kernels();
    ASSERT_FALSE(kernels.empty());
    ASSERT_FALSE(kPieces.empty());
    for (const Kernel kernel : kernels) {
        SCOPED_TRACE(std::string(kernel_name(kernel)));
        for (const std::string& piece : kPieces) {
            for (std::size_t shift = 0; shift <= 64; ++shift) {
                const std::string text = std::string(shift, ' ') + piece;
                // Every prefix: the text ends at every offset inside the blocks it spans.
                for (std::size_t size = 0; size <= text.size(); ++size) {
                    const std::string_view prefix(text.data(), size);
                    const Entries expected = model(prefix);
                    ASSERT_EQ(indexed(prefix, kernel), expected) << "text: " << prefix;
                }
            }
        }
    }
}

TEST(StructuralIndex, BackslashRunsAndSequencesAcrossBlockBoundaries) {
    // A run of n backslashes before a quote, its last backslash at every place around the boundaries
    // of the first two blocks: odd runs escape the quote, even ones do not.
    std::vector<std::string> texts;
    for (std::size_t run = 1; run <= 6; ++run) {
        for (std::size_t end = 56; end <= 136; ++end) {
            std::string text = "[\"" + std::string(end - run - 1, 'a') + std::string(run, '\\') + "\"\"]";
            texts.push_back(text);
        }
    }
    // Multi-byte sequences with their first byte at every place around a boundary, whole and cut.
    for (const std::string sequence : {"\xC3\xB6", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE2\x82", "\xF0\x9F\x98"}) {
        for (std::size_t at = 56; at <= 72; ++at) {
            texts.push_back("[\"" + std::string(at - 2, 'b') + sequence + "\"]");
            texts.push_back("[\"" + std::string(at - 2, 'b') + sequence + "x\", 1]");
        }
    }
    // Strings longer than one part of the index (2 KB), and many short ones across parts.
    texts.push_back("[\"" + std::string(20000, 'c') + "\", \"" + std::string(9000, 'd') + "\\\"\"]");
    std::string many = "[";
    for (int i = 0; i < 3000; ++i) many += "\"k\\\\\":" + std::to_string(i) + ",";
    texts.push_back(many + "0]");
    for (const Kernel kernel : supported_kernels()) {
        SCOPED_TRACE(std::string(kernel_name(kernel)));
        for (const std::string& text : texts) {
            ASSERT_EQ(indexed(text, kernel), model(text))
                << "text of " << text.size() << " bytes: " << text.substr(0, 200);
        }
    }
}

bool exact_accepts(std::string_view text) {
    Reader reader(text);
    return reader.skip_value() && reader.finish();
}

bool walk_accepts(std::string_view text, Kernel kernel) {
    IndexedReader reader(text, kernel);
    return reader.skip_value() && reader.finish();
}

TEST(IndexedReader, AcceptsWhatTheExactReaderAcceptsOnTheParsingSuite) {
    const std::filesystem::path suite = admin_cli::testing::json_test_suite_parsing();
    if (!std::filesystem::is_directory(suite)) GTEST_SKIP() << "no JSON test suite at " << suite.string();
    std::vector<std::filesystem::path> cases;
    for (const auto& entry : std::filesystem::directory_iterator(suite)) {
        if (entry.path().extension() == ".json") cases.push_back(entry.path());
    }
    std::sort(cases.begin(), cases.end());
    ASSERT_FALSE(cases.empty());
    for (const Kernel kernel : supported_kernels()) {
        SCOPED_TRACE(std::string(kernel_name(kernel)));
        for (const auto& path : cases) {
            const std::string name = path.filename().string();
            const std::string text = admin_cli::testing::read_file(path.string());
            const bool exact = exact_accepts(text);
            const bool walk = walk_accepts(text, kernel);
            if (walk) {
                EXPECT_TRUE(exact) << name << ": the walk accepts what the exact reader rejects";
            }
            // The walk hands back only texts that are not UTF-8 or hold control bytes in strings.
            if (name.starts_with("y_")) {
                EXPECT_TRUE(walk) << name << " must be accepted by the walk";
            }
        }
    }
}

namespace restaurant = admin_cli::models::restaurant;

// A read as one string: the records written out, or the error with its position.
std::string shown(const restaurant::ReadResult<std::vector<restaurant::JsonRestaurant>>& result) {
    if (result) return restaurant::write_restaurants(result.value());
    const restaurant::ReadError& e = result.error();
    return e.message + " at " + std::to_string(e.span.line) + ":" + std::to_string(e.span.column) + " (" +
           std::to_string(e.span.offset) + ")";
}

std::string exact_read(std::string_view text) {
    Reader reader(text);
    return shown(restaurant::read_restaurant_list(reader));
}

TEST(IndexedReader, ReadRestaurantsGivesWhatTheExactReaderGives) {
    const std::string registry =
        admin_cli::testing::read_file(admin_cli::testing::kSourceDir + "/tests/fixtures/decode/registry.json");
    const std::vector<std::string> texts = {
        registry,
        R"([{"name":"a","address":"b","email":"c"}])",
        R"([["a","b","c",null,"id",{"Mon":[true,[]],"Tue":{"rules":[[[1,2],[3,4]],{"closingTime":[5,6],"openingTime":{"minutes":7,"hours":8}}]}}]])",
        R"([{"name":"a\u00e9\"","address":"b","email":"c","x":{"y":[1,{"z":null}]},"schedule":{"D\\ay":{}}}])",
        R"([{"name":"a","address":"b","email":"c","schedule":{"Mon":{"rules":[{"openingTime":{"hours":4294967295,"minutes":0},"closingTime":[1,2]}]}}}])",
        // Each of these fails somewhere; the message and position must be the exact reader's.
        R"([{"name":"a","address":"b","email":"c","schedule":{"Mon":{"rules":[{"openingTime":{"hours":4294967296,"minutes":0}}]}}}])",
        R"([{"name":"a","address":"b","email":"c","name":"d"}])",
        R"([{"name":"a","address":"b"}])",
        R"([{"name":"a","address":"b","email":"c",}])",
        R"([{"name":"a","address":"b","email":"c"},])",
        R"([{"name":"a","address":"b","email":"c"}] x)",
        R"([{"name":"a","address":"b","email":"c","schedule":{"Mon":{"closed":1}}}])",
        R"([{"name":"a","address":"b","email":"c","schedule":{"Mon":{"rules":[[1.5,2]]}}}])",
        R"([{"name":"a","address":"b","email":"c","schedule":{"Mon":{"rules":[[1,2]]}}}] )",
        R"([{"name":"a","address":"b","email":"c","schedule":{"Mon":{"rules":[[1 2]]}}}])",
        R"([{"name":"a","address":"b","email":"c","phone":tru}])",
        R"([{"name":"a","address":"b","email":"c","phone":nullx}])",
        R"([{"name":"a","address":"b","email":"c","phone":"\x"}])",
        "[{\"name\":\"a\xFF\",\"address\":\"b\",\"email\":\"c\"}]",
        "[{\"name\":\"a\tb\",\"address\":\"b\",\"email\":\"c\"}]",
        R"([{"name":"a","address":"b","email":"c","x":[[[[[[[[[[]]]]]]]]]]]}])",
        std::string(2000, '[') + std::string(2000, ']'),
        R"([{"name":"a","address":"b","email":"c","x":")" + std::string(10000, 'z') + R"("}])",
        R"([{"name":"a","address":"b","email":"c"})",
        "",
    };
    for (const Kernel kernel : supported_kernels()) {
        SCOPED_TRACE(std::string(kernel_name(kernel)));
        const ForcedKernel forced(kernel);
        for (const std::string& text : texts) {
            // Shifted through a whole block, and cut short at every offset of the smaller texts.
            for (std::size_t shift = 0; shift <= 64; shift += text.size() > 1000 ? 8 : 1) {
                const std::string moved = std::string(shift, '\n') + text;
                ASSERT_EQ(shown(restaurant::read_restaurants(moved)), exact_read(moved)) << moved;
                // A valid text (all of these are UTF-8 without control bytes in strings) is the
                // walk's own to finish: the exact reader's second read must not be what answers.
                Reader exact(moved);
                const auto records = restaurant::read_restaurant_list(exact);
                if (!records) continue;
                const auto walked = restaurant::read_restaurants_by_index(moved);
                ASSERT_TRUE(walked.has_value()) << "the walk gave up on a valid text:\n" << moved;
                EXPECT_EQ(restaurant::write_restaurants(*walked), restaurant::write_restaurants(records.value()));
            }
            if (text.size() > 300) continue;
            for (std::size_t size = 0; size < text.size(); ++size) {
                const std::string_view cut(text.data(), size);
                ASSERT_EQ(shown(restaurant::read_restaurants(cut)), exact_read(cut)) << cut;
            }
        }
    }
}

TEST(StructuralIndex, KernelsAreChosenAndForced) {
    EXPECT_TRUE(kernel_supported(Kernel::kPortable));
    EXPECT_TRUE(kernel_supported(active_kernel()));
    const Kernel before = active_kernel();
    for (const Kernel kernel : kKernels) {
        EXPECT_EQ(force_kernel(kernel), kernel_supported(kernel)) << kernel_name(kernel);
        if (kernel_supported(kernel)) {
            EXPECT_EQ(active_kernel(), kernel);
        }
    }
    EXPECT_TRUE(force_kernel(before));
}

}  // namespace
}  // namespace admin_cli::json
