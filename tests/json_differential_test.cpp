// Our JSON reader held against two established readers, nlohmann::json (SAX) and rapidjson
// (Reader on the bare bytes, iterative, validating UTF-8, full-precision numbers): on the JSON
// test suite, on the project's documents, and on a few thousand generated and mutated documents
// (fixed seed). Each text is well-formed for us exactly when it is for a peer, except where an
// entry of kLaxerPeers below says that the peer is laxer than the strict grammar; where both
// accept, the event streams (values, keys in document order with repeats, numbers by value) agree.
#include <gtest/gtest.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.hpp"
#include "json/reader.hpp"
#include "support.hpp"

namespace admin_cli::json {
namespace {

const std::filesystem::path kSuite = admin_cli::testing::json_test_suite_parsing();

// One canonical event stream for a value tree: n t f, I<integer>, D<double>, s<hex>, k<hex>,
// [ ] { }, separated by spaces. Integers print by value whatever class a reader puts them in.
class Events {
public:
    void add(std::string_view token) {
        text_ += token;
        text_ += ' ';
    }
    void integer(std::string_view sign, std::uint64_t magnitude) {
        add("I" + std::string(sign) + std::to_string(magnitude));
    }
    void signed_integer(std::int64_t value) {
        if (value < 0) {
            integer("-", static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(value));
        } else {
            integer("", static_cast<std::uint64_t>(value));
        }
    }
    void floating(double value) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "D%.17g", value);
        add(buffer);
    }
    void bytes(char tag, std::string_view text) {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string token(1, tag);
        for (unsigned char c : text) {
            token += kHex[c >> 4];
            token += kHex[c & 15];
        }
        add(token);
    }
    [[nodiscard]] const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The result of one reader on one text: the events when it accepts, nothing when it rejects.
using Outcome = std::optional<std::string>;

// Our reader, walked as the record readers walk it; on failure the reader holds the first error.
bool walk(Reader& reader, Events& events) {
    Kind kind = Kind::kNull;
    if (!reader.peek(kind)) return false;
    switch (kind) {
        case Kind::kNull:
            if (!reader.read_null()) return false;
            events.add("n");
            return true;
        case Kind::kBoolean: {
            bool value = false;
            if (!reader.read_bool(value)) return false;
            events.add(value ? "t" : "f");
            return true;
        }
        case Kind::kNumber: {
            Number number;
            if (!reader.read_number(number)) return false;
            switch (number.kind) {
                case NumberKind::kUnsigned: events.integer("", number.unsigned_value); break;
                case NumberKind::kNegative: events.signed_integer(number.negative_value); break;
                case NumberKind::kFloat:
                    // `-0` is a float for us (minus zero, which the record rules class so); both peers
                    // read it as the integer 0. Compared by value.
                    if (number.text == "-0") {
                        events.integer("", 0);
                    } else {
                        events.floating(number.float_value);
                    }
                    break;
            }
            return true;
        }
        case Kind::kString: {
            std::string value;
            if (!reader.read_string(value)) return false;
            events.bytes('s', value);
            return true;
        }
        case Kind::kArray: {
            if (!reader.enter_array()) return false;
            events.add("[");
            bool more = false;
            for (bool first = true; reader.next_element(first, more); first = false) {
                if (!more) {
                    events.add("]");
                    return true;
                }
                if (!walk(reader, events)) return false;
            }
            return false;
        }
        case Kind::kObject: {
            if (!reader.enter_object()) return false;
            events.add("{");
            bool more = false;
            StringToken key;
            std::string decoded;
            for (bool first = true; reader.next_key(first, more, key); first = false) {
                if (!more) {
                    events.add("}");
                    return true;
                }
                Reader::decode(key, decoded);
                events.bytes('k', decoded);
                if (!reader.colon() || !walk(reader, events)) return false;
            }
            return false;
        }
    }
    return false;
}

struct Ours {
    Outcome outcome;
    SyntaxError error;  // when rejected
};

Ours read_ours(std::string_view text) {
    Reader reader(text);
    Events events;
    Ours ours;
    if (walk(reader, events) && reader.finish()) {
        ours.outcome = events.text();
    } else {
        ours.error = reader.error();
    }
    // The validation path (skip, then finish) must agree with the walk, error included.
    Reader validator(text);
    const bool valid = validator.skip_value() && validator.finish();
    EXPECT_EQ(valid, ours.outcome.has_value()) << "skip_value disagrees with the walk";
    if (!valid && !ours.outcome) {
        EXPECT_EQ(validator.error(), ours.error) << "skip_value reports another error";
    }
    return ours;
}

class NlohmannEvents final : public nlohmann::json_sax<nlohmann::json> {
public:
    Events events;

    bool null() override {
        events.add("n");
        return true;
    }
    bool boolean(bool value) override {
        events.add(value ? "t" : "f");
        return true;
    }
    bool number_integer(number_integer_t value) override {
        events.signed_integer(value);
        return true;
    }
    bool number_unsigned(number_unsigned_t value) override {
        events.integer("", value);
        return true;
    }
    bool number_float(number_float_t value, const string_t&) override {
        events.floating(value);
        return true;
    }
    bool string(string_t& value) override {
        events.bytes('s', value);
        return true;
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        events.add("{");
        return true;
    }
    bool key(string_t& value) override {
        events.bytes('k', value);
        return true;
    }
    bool end_object() override {
        events.add("}");
        return true;
    }
    bool start_array(std::size_t) override {
        events.add("[");
        return true;
    }
    bool end_array() override {
        events.add("]");
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

Outcome read_nlohmann(std::string_view text) {
    NlohmannEvents sax;
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &sax, nlohmann::json::input_format_t::json, true)) {
        return std::nullopt;
    }
    return sax.events.text();
}

class RapidjsonEvents {
public:
    Events events;

    bool Null() {
        events.add("n");
        return true;
    }
    bool Bool(bool value) {
        events.add(value ? "t" : "f");
        return true;
    }
    bool Int(int value) {
        events.signed_integer(value);
        return true;
    }
    bool Uint(unsigned value) {
        events.integer("", value);
        return true;
    }
    bool Int64(std::int64_t value) {
        events.signed_integer(value);
        return true;
    }
    bool Uint64(std::uint64_t value) {
        events.integer("", value);
        return true;
    }
    bool Double(double value) {
        events.floating(value);
        return true;
    }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        events.bytes('s', {text, length});
        return true;
    }
    bool StartObject() {
        events.add("{");
        return true;
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        events.bytes('k', {text, length});
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        events.add("}");
        return true;
    }
    bool StartArray() {
        events.add("[");
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        events.add("]");
        return true;
    }
};

Outcome read_rapidjson(std::string_view text) {
    constexpr unsigned kFlags =
        rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag;
    // The bare byte stream: EncodedInputStream would skip a byte order mark first.
    rapidjson::MemoryStream input(text.data(), text.size());
    rapidjson::Reader reader;
    RapidjsonEvents handler;
    if (reader.Parse<kFlags>(input, handler).IsError()) return std::nullopt;
    return handler.events.text();
}

enum class Peer { kNlohmann, kRapidjson };

constexpr std::string_view peer_name(Peer peer) { return peer == Peer::kNlohmann ? "nlohmann" : "rapidjson"; }

// The allow-list: the known cases where a peer accepts a text that the strict grammar (and so our
// reader) rejects. An entry matches by the peer and by the error our reader reports; a
// disagreement that no entry explains fails the test, and so does every case where we accept and
// a peer rejects. Each entry is also shown by a small text in LaxerPeersAreAsDocumented.
struct LaxerPeer {
    std::string_view name;
    Peer peer;
    bool (*matches)(std::string_view text, const SyntaxError& ours);
    std::string_view example;  // a text on which the peer is laxer, as this entry says
};

bool starts_with_bom(std::string_view text) { return text.starts_with("\xEF\xBB\xBF"); }

bool nul_after_the_value(std::string_view text, const SyntaxError& ours) {
    return ours.code == Error::kTrailingCharacters && ours.offset < text.size() && text[ours.offset] == '\0';
}

const std::array<LaxerPeer, 7> kLaxerPeers{{
    // nlohmann skips a UTF-8 byte order mark before the text. RFC 8259 forbids adding one and lets
    // a reader ignore it; the registry is read strictly, so we report the mark as no value.
    {"byte order mark", Peer::kNlohmann,
     [](std::string_view text, const SyntaxError& ours) {
         return starts_with_bom(text) && ours.code == Error::kExpectedValue && ours.offset == 0;
     },
     "\xEF\xBB\xBF[1]"},
    // Neither peer limits nesting; we stop at Reader::kMaxDepth levels.
    {"nesting beyond our limit", Peer::kNlohmann,
     [](std::string_view, const SyntaxError& ours) { return ours.code == Error::kTooDeep; }, ""},
    {"nesting beyond our limit", Peer::kRapidjson,
     [](std::string_view, const SyntaxError& ours) { return ours.code == Error::kTooDeep; }, ""},
    // rapidjson 1.1 pairs a high surrogate escape with its low one but lets a lone low surrogate
    // escape through, as the three bytes ED B0 80, which are not UTF-8.
    {"lone low surrogate escape", Peer::kRapidjson,
     [](std::string_view, const SyntaxError& ours) {
         return ours.code == Error::kUnpairedSurrogate && ours.detail >= 0xDC00 && ours.detail <= 0xDFFF;
     },
     "[\"\\uDC00\"]"},
    // Both peers take a NUL byte as the end of the input, so what follows a NUL after the
    // top-level value is never looked at.
    {"NUL after the value", Peer::kNlohmann, nul_after_the_value, std::string_view("[1]\0garbage", 11)},
    {"NUL after the value", Peer::kRapidjson, nul_after_the_value, std::string_view("[1]\0garbage", 11)},
    // rapidjson 1.1 with full-precision numbers lets through some numbers beyond the range of a
    // double when there are many digits before the exponent, with a wrong value: 67914311838696e307
    // reads as -2.1e-296 and 1.79769376930348623157e308 as NaN (1e309 is refused).
    {"number beyond the range of a double", Peer::kRapidjson,
     [](std::string_view, const SyntaxError& ours) { return ours.code == Error::kNumberTooLarge; },
     "[67914311838696e307]"},
}};

std::string deep_array(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonDifferential, LaxerPeersAreAsDocumented) {
    for (const LaxerPeer& entry : kLaxerPeers) {
        const std::string text = entry.example.empty() ? deep_array(Reader::kMaxDepth + 1) : std::string(entry.example);
        SCOPED_TRACE(std::string(entry.name) + " / " + std::string(peer_name(entry.peer)));
        const Ours ours = read_ours(text);
        ASSERT_FALSE(ours.outcome) << "we accept the example";
        EXPECT_TRUE(entry.matches(text, ours.error)) << "our error: " << message(ours.error);
        const Outcome peer = entry.peer == Peer::kNlohmann ? read_nlohmann(text) : read_rapidjson(text);
        EXPECT_TRUE(peer.has_value()) << "the peer rejects it too; the entry is stale";
    }
    // At our limit all three agree.
    const std::string at_limit = deep_array(Reader::kMaxDepth);
    EXPECT_TRUE(read_ours(at_limit).outcome);
    EXPECT_TRUE(read_nlohmann(at_limit));
    EXPECT_TRUE(read_rapidjson(at_limit));
}

// Compares the three readers on each text and counts the outcomes and the allowed disagreements.
class Comparison {
public:
    void compare(const std::string& name, std::string_view text) {
        ++texts_;
        const Ours ours = read_ours(text);
        const std::array<std::pair<Peer, Outcome>, 2> peers{
            {{Peer::kNlohmann, read_nlohmann(text)}, {Peer::kRapidjson, read_rapidjson(text)}}};
        ours.outcome ? ++accepted_ : ++rejected_;
        for (const auto& [peer, outcome] : peers) {
            const std::string who = std::string(peer_name(peer));
            if (ours.outcome && outcome) {
                EXPECT_EQ(*ours.outcome, *outcome) << name << ": the values differ from " << who;
            } else if (ours.outcome) {
                ADD_FAILURE() << name << ": we accept, " << who << " rejects: " << shown(text);
            } else if (outcome) {
                const auto entry = std::find_if(kLaxerPeers.begin(), kLaxerPeers.end(), [&](const LaxerPeer& e) {
                    return e.peer == peer && e.matches(text, ours.error);
                });
                if (entry == kLaxerPeers.end()) {
                    ADD_FAILURE() << name << ": " << who << " accepts, we reject with \"" << message(ours.error)
                                  << "\" at byte " << ours.error.offset << ": " << shown(text);
                } else {
                    ++allowed_[std::string(entry->name) + " (" + who + ")"];
                }
            }
        }
    }

    void summary(std::string_view what) const {
        std::cout << what << ": " << texts_ << " texts, " << accepted_ << " accepted, " << rejected_ << " rejected";
        for (const auto& [entry, count] : allowed_) std::cout << "; " << entry << ": " << count;
        std::cout << '\n';
    }
    [[nodiscard]] std::size_t accepted() const { return accepted_; }
    [[nodiscard]] std::size_t rejected() const { return rejected_; }

private:
    static std::string shown(std::string_view text) {
        std::string out;
        for (unsigned char c : text.substr(0, 200)) {
            if (c >= 0x20 && c < 0x7F) {
                out += static_cast<char>(c);
            } else {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
                out += buffer;
            }
        }
        return text.size() > 200 ? out + "..." : out;
    }

    std::size_t texts_ = 0, accepted_ = 0, rejected_ = 0;
    std::map<std::string, std::size_t> allowed_;
};

std::vector<std::filesystem::path> suite_cases() {
    std::vector<std::filesystem::path> cases;
    if (std::filesystem::is_directory(kSuite)) {
        for (const auto& entry : std::filesystem::directory_iterator(kSuite)) cases.push_back(entry.path());
    }
    std::sort(cases.begin(), cases.end());
    return cases;
}

TEST(JsonDifferential, ParsingSuite) {
    const auto cases = suite_cases();
    if (cases.empty()) GTEST_SKIP() << "no JSON test suite at " << kSuite.string();
    Comparison comparison;
    for (const auto& path : cases) comparison.compare(path.filename().string(), testing::read_file(path.string()));
    comparison.summary("JSON test suite");
    EXPECT_GT(comparison.accepted(), 0u);
    EXPECT_GT(comparison.rejected(), 0u);
}

TEST(JsonDifferential, ProjectDocuments) {
    Comparison comparison;
    for (const char* path :
         {"src/services/restaurant/phase_1_registry.json", "tests/fixtures/decode/registry.json",
          "tests/fixtures/decode/wrong_type.json", "tests/fixtures/suite/faulty_registry.json",
          "tests/fixtures/suite/undecodable_registry.json", "tests/fixtures/tool/inconsistent_days.json"}) {
        comparison.compare(path, testing::read_file(testing::kSourceDir + "/" + path));
    }
    comparison.summary("project documents");
    EXPECT_GT(comparison.accepted(), 0u);
}

// A small deterministic generator (splitmix64), the same on every machine and library.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    bool chance(std::size_t one_in) { return below(one_in) == 0; }
    template <class T, std::size_t N>
    const T& pick(const std::array<T, N>& items) {
        return items[below(N)];
    }

private:
    std::uint64_t state_;
};

// Pieces of strings: plain text, every escape, multi-byte UTF-8, and now and then something that
// is not allowed (a lone surrogate escape, overlong or surrogate UTF-8, a raw control byte).
constexpr std::array<std::string_view, 30> kStringPieces{"a",
                                                         "Pizza Roma",
                                                         " ",
                                                         "\\\"",
                                                         "\\\\",
                                                         "\\/",
                                                         "\\b",
                                                         "\\f",
                                                         "\\n",
                                                         "\\r",
                                                         "\\t",
                                                         "\\u0041",
                                                         "\\u00e9",
                                                         "\\u20AC",
                                                         "\\uD83D\\uDE00",
                                                         "\\u0000",
                                                         "\xC3\xA9",
                                                         "\xE4\xB8\xAD",
                                                         "\xF0\x9F\x98\x80",
                                                         "\xEF\xBF\xBF",
                                                         "\xF4\x8F\xBF\xBF",
                                                         "\\uD800",
                                                         "\\uDC00x",
                                                         "\xC0\x80",
                                                         "\xED\xA0\x80",
                                                         "\xF4\x90\x80\x80",
                                                         "\x01",
                                                         "\xE2\x82",
                                                         "\\x",
                                                         "\x7F"};
constexpr std::array<std::string_view, 34> kNumbers{"0",
                                                    "-0",
                                                    "1",
                                                    "-1",
                                                    "7",
                                                    "4294967295",
                                                    "4294967296",
                                                    "9223372036854775807",
                                                    "9223372036854775808",
                                                    "-9223372036854775808",
                                                    "-9223372036854775809",
                                                    "18446744073709551615",
                                                    "18446744073709551616",
                                                    "123456789012345678901234567890",
                                                    "0.5",
                                                    "-0.0",
                                                    "1.5e3",
                                                    "1E-3",
                                                    "1e+2",
                                                    "2.2250738585072014e-308",
                                                    "4.9e-324",
                                                    "1e-400",
                                                    "1.7976931348623157e308",
                                                    "1e308",
                                                    "1e309",
                                                    "-1e400",
                                                    "0.1",
                                                    "3.141592653589793",
                                                    "01",
                                                    "1.",
                                                    ".5",
                                                    "1e",
                                                    "-",
                                                    "+1"};
constexpr std::array<std::string_view, 7> kSpaces{"", "", " ", "\n", "\t", "\r\n  ", "\f"};
constexpr std::array<std::string_view, 12> kKeys{"name",   "address", "email", "phone",   "googlePlaceId", "schedule",
                                                 "closed", "rules",   "hours", "minutes", "token",         "Monday"};

void generate_value(Random& random, std::size_t depth, std::string& out);

void generate_string(Random& random, std::string& out) {
    out += '"';
    const std::size_t pieces = random.below(5);
    for (std::size_t i = 0; i < pieces; ++i) {
        // The last nine pieces are faults; keep them rare so that many texts stay well-formed.
        const std::size_t index =
            random.chance(12) ? random.below(kStringPieces.size()) : random.below(kStringPieces.size() - 9);
        out += kStringPieces[index];
    }
    out += '"';
}

void generate_number(Random& random, std::string& out) {
    if (random.chance(3)) {
        // A random well-formed number.
        if (random.chance(3)) out += '-';
        out += static_cast<char>('1' + random.below(9));
        for (std::size_t i = random.below(22); i > 0; --i) out += static_cast<char>('0' + random.below(10));
        if (random.chance(3)) {
            out += '.';
            for (std::size_t i = 1 + random.below(20); i > 0; --i) out += static_cast<char>('0' + random.below(10));
        }
        if (random.chance(3)) {
            out += random.chance(2) ? 'e' : 'E';
            if (random.chance(2)) out += random.chance(2) ? '-' : '+';
            out += std::to_string(random.below(340));
        }
        return;
    }
    const std::size_t index = random.chance(10) ? random.below(kNumbers.size()) : random.below(kNumbers.size() - 6);
    out += kNumbers[index];
}

void space(Random& random, std::string& out) {
    const std::size_t index = random.chance(40) ? random.below(kSpaces.size()) : random.below(kSpaces.size() - 1);
    out += kSpaces[index];
}

void generate_value(Random& random, std::size_t depth, std::string& out) {
    const std::size_t kind = depth >= 6 ? random.below(5) : random.below(8);
    switch (kind) {
        case 0: out += "null"; break;
        case 1: out += random.chance(2) ? "true" : "false"; break;
        case 2:
        case 3: generate_number(random, out); break;
        case 4: generate_string(random, out); break;
        case 5:
        case 6: {
            out += '{';
            const std::size_t members = random.below(5);
            for (std::size_t i = 0; i < members; ++i) {
                if (i != 0) out += ',';
                space(random, out);
                if (random.chance(2)) {
                    out += '"';
                    out += random.pick(kKeys);
                    out += '"';
                } else {
                    generate_string(random, out);
                }
                space(random, out);
                out += ':';
                space(random, out);
                generate_value(random, depth + 1, out);
                space(random, out);
            }
            if (members != 0 && random.chance(30)) out += ',';
            out += '}';
            break;
        }
        default: {
            out += '[';
            const std::size_t elements = random.below(5);
            for (std::size_t i = 0; i < elements; ++i) {
                if (i != 0) out += ',';
                space(random, out);
                generate_value(random, depth + 1, out);
                space(random, out);
            }
            if (elements != 0 && random.chance(30)) out += ',';
            out += ']';
            break;
        }
    }
}

std::string generate_document(Random& random) {
    std::string out;
    space(random, out);
    generate_value(random, random.chance(4) ? 6 : 0, out);
    space(random, out);
    if (random.chance(40)) out += random.chance(2) ? "x" : "]";
    return out;
}

// Bytes that a mutation inserts or writes over another: structure, the start of each kind of
// value, and bytes around the limits of UTF-8.
constexpr std::array<char, 24> kMutationBytes{'{',  '}',  '[',    ']',    ',',    ':',    '"',    '\\',
                                              'u',  '0',  '-',    '.',    'e',    't',    'n',    ' ',
                                              '\n', '\0', '\x1F', '\x7F', '\x80', '\xC0', '\xED', '\xF4'};

std::string mutate(Random& random, std::string text) {
    for (std::size_t n = 1 + random.below(3); n > 0; --n) {
        const std::size_t at = text.empty() ? 0 : random.below(text.size() + 1);
        switch (random.below(5)) {
            case 0:
                if (at < text.size()) text.erase(at, 1);
                break;
            case 1: text.insert(at, 1, random.pick(kMutationBytes)); break;
            case 2:
                if (at < text.size()) text[at] = random.pick(kMutationBytes);
                break;
            case 3: text.resize(at); break;
            default:
                if (at < text.size()) {
                    const std::size_t length = 1 + random.below(std::min<std::size_t>(16, text.size() - at));
                    text.insert(at, text.substr(at, length));
                }
                break;
        }
    }
    return text;
}

TEST(JsonDifferential, GeneratedDocuments) {
    Random random(20261215);
    Comparison comparison;
    for (int i = 0; i < 3000; ++i) comparison.compare("generated #" + std::to_string(i), generate_document(random));
    comparison.summary("generated documents");
    EXPECT_GT(comparison.accepted(), 500u);
    EXPECT_GT(comparison.rejected(), 200u);
}

TEST(JsonDifferential, MutatedDocuments) {
    Random random(8259);
    std::vector<std::string> bases;
    for (const auto& path : suite_cases()) {
        if (path.filename().string().starts_with("y_")) bases.push_back(testing::read_file(path.string()));
    }
    for (int i = 0; i < 200; ++i) bases.push_back(generate_document(random));
    Comparison comparison;
    for (int i = 0; i < 4000; ++i) {
        comparison.compare("mutated #" + std::to_string(i), mutate(random, bases[random.below(bases.size())]));
    }
    // The registry document, cut and changed here and there: long texts with every kind of record.
    const std::string registry =
        testing::read_file(testing::kSourceDir + "/src/services/restaurant/phase_1_registry.json");
    for (int i = 0; i < 100; ++i)
        comparison.compare("mutated registry #" + std::to_string(i), mutate(random, registry));
    comparison.summary("mutated documents");
    EXPECT_GT(comparison.accepted(), 200u);
    EXPECT_GT(comparison.rejected(), 200u);
}

}  // namespace
}  // namespace admin_cli::json
