// admin_cli_bench: decodes the registry document into our records with our reader and with peer
// JSON libraries, beside two baselines (copying the text, copying the finished records). Before
// timing anything a guard decodes every input once with every decoder and exits with status 1
// unless all give records equal to ours.
//
// Benchmarks are named decode/<decoder>/<input>. Inputs: `registry`, the embedded document, and
// `x1000`, its 59 entries repeated 1,000 times in one array (built in memory at start). Every
// benchmark sets bytes processed to the input's length, so MB/s compare directly, and reports the
// heap allocations per record that one decode makes (`allocs/record`) beside the heap blocks that
// the finished records hold (`kept/record`, the allocations of copying them).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "allocation_counter.hpp"
#include "decoders.hpp"
#include "services/registry_document.hpp"

namespace admin_cli::bench {

bool decode_ours(std::string_view text, std::vector<JsonRestaurant>& out) {
    auto result = models::restaurant::read_restaurants(text);
    if (!result) return false;
    out = std::move(result).value();
    return true;
}

namespace {

struct NamedDecoder {
    const char* name;
    Decoder decode;
};

constexpr NamedDecoder kDecoders[] = {
    {"ours", decode_ours},         {"nlohmann", decode_nlohmann},     {"rapidjson", decode_rapidjson},
    {"simdjson", decode_simdjson}, {"boost_json", decode_boost_json},
};

// One input text, 64-byte aligned and followed by kPadding spaces, with the records it decodes to.
class Input {
public:
    Input(std::string name, std::string_view text) : name_(std::move(name)), size_(text.size()) {
        storage_.reset(static_cast<char*>(::operator new(size_ + kPadding, std::align_val_t{64})));
        std::memcpy(storage_.get(), text.data(), size_);
        std::memset(storage_.get() + size_, ' ', kPadding);
    }

    const std::string& name() const { return name_; }
    std::string_view text() const { return {storage_.get(), size_}; }

    std::vector<JsonRestaurant> records;  // ours, set by the guard
    double kept_per_record = 0;           // heap blocks of `records`, per record

private:
    struct AlignedDelete {
        void operator()(char* p) const { ::operator delete(p, std::align_val_t{64}); }
    };
    std::string name_;
    std::size_t size_;
    std::unique_ptr<char[], AlignedDelete> storage_;
};

// The document's array elements repeated `times` times in one array.
std::string repeated(std::string_view document, int times) {
    const std::size_t open = document.find('[');
    const std::size_t close = document.rfind(']');
    const std::string_view elements = document.substr(open + 1, close - open - 1);
    std::string out;
    out.reserve(2 + static_cast<std::size_t>(times) * (elements.size() + 1));
    out += '[';
    for (int i = 0; i < times; ++i) {
        if (i > 0) out += ',';
        out.append(elements);
    }
    out += "]\n";
    return out;
}

void set_counters(benchmark::State& state, const Input& input, std::uint64_t allocations) {
    const double decodes = static_cast<double>(state.iterations());
    const double records = static_cast<double>(input.records.size());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.text().size()));
    state.counters["allocs/record"] = static_cast<double>(allocations) / (decodes * records);
    state.counters["kept/record"] = input.kept_per_record;
}

void bench_decode(benchmark::State& state, Decoder decode, const Input* input) {
    const std::uint64_t before = allocation_count();
    for (auto _ : state) {
        std::vector<JsonRestaurant> records;
        if (!decode(input->text(), records)) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(records.data());
    }
    set_counters(state, *input, allocation_count() - before);
}

void bench_memcpy(benchmark::State& state, const Input* input) {
    std::vector<char> copy(input->text().size());
    const std::uint64_t before = allocation_count();
    for (auto _ : state) {
        std::memcpy(copy.data(), input->text().data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    set_counters(state, *input, allocation_count() - before);
}

void bench_copy_records(benchmark::State& state, const Input* input) {
    const std::uint64_t before = allocation_count();
    for (auto _ : state) {
        std::vector<JsonRestaurant> copy = input->records;
        benchmark::DoNotOptimize(copy.data());
    }
    set_counters(state, *input, allocation_count() - before);
}

// Decodes `input` with every decoder and compares with ours; prints what differs.
bool guard(Input& input) {
    if (!decode_ours(input.text(), input.records) || input.records.empty()) {
        std::fprintf(stderr, "guard: our reader does not decode %s\n", input.name().c_str());
        return false;
    }
    const std::uint64_t before = allocation_count();
    const std::vector<JsonRestaurant> copy = input.records;
    input.kept_per_record =
        static_cast<double>(allocation_count() - before) / static_cast<double>(input.records.size());
    bool ok = true;
    for (const NamedDecoder& decoder : kDecoders) {
        std::vector<JsonRestaurant> records;
        if (!decoder.decode(input.text(), records)) {
            std::fprintf(stderr, "guard: %s fails on %s\n", decoder.name, input.name().c_str());
            ok = false;
        } else if (records != input.records) {
            std::fprintf(stderr, "guard: %s gives other records than ours on %s (%zu records, ours %zu)\n",
                         decoder.name, input.name().c_str(), records.size(), input.records.size());
            ok = false;
        }
    }
    return ok;
}

// Whether --benchmark_filter in argv selects any benchmark on `input`; an input that nothing
// selects is neither built nor guarded. A negative filter (leading `-`) counts as selecting all.
bool selected(int argc, char** argv, std::string_view input) {
    constexpr std::string_view kFlag = "--benchmark_filter=";
    std::string filter;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, kFlag.size()) == kFlag) filter = arg.substr(kFlag.size());
    }
    if (filter.empty() || filter == "all" || filter[0] == '-') return true;
    const std::regex pattern(filter, std::regex::extended);
    const auto matches = [&](std::string_view decoder) {
        return std::regex_search("decode/" + std::string(decoder) + "/" + std::string(input), pattern);
    };
    for (const NamedDecoder& decoder : kDecoders) {
        if (matches(decoder.name)) return true;
    }
    return matches("memcpy") || matches("copy_records");
}

}  // namespace

}  // namespace admin_cli::bench

int main(int argc, char** argv) {
    using namespace admin_cli::bench;
    const bool registry_selected = selected(argc, argv, "registry");
    const bool x1000_selected = selected(argc, argv, "x1000");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const std::string_view document = admin_cli::services::restaurant::registry_document();
    static std::vector<Input> inputs;
    inputs.reserve(2);
    if (registry_selected) inputs.emplace_back("registry", document);
    if (x1000_selected) inputs.emplace_back("x1000", repeated(document, 1000));
    for (Input& input : inputs) {
        if (!guard(input)) {
            std::fprintf(stderr, "guard: the decoders disagree; nothing is timed\n");
            return 1;
        }
    }

    for (const Input& input : inputs) {
        for (const NamedDecoder& decoder : kDecoders) {
            benchmark::RegisterBenchmark(("decode/" + std::string(decoder.name) + "/" + input.name()).c_str(),
                                         bench_decode, decoder.decode, &input);
        }
        benchmark::RegisterBenchmark(("decode/memcpy/" + input.name()).c_str(), bench_memcpy, &input);
        benchmark::RegisterBenchmark(("decode/copy_records/" + input.name()).c_str(), bench_copy_records, &input);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
