// read_restaurants on arbitrary bytes. A successful read, written with write_restaurants and read
// again, gives equal records (and writing those gives the same text); a failed read gives a
// message and the position of its offset inside the text. With every kernel that the machine runs,
// read_restaurants (which walks the structural index) gives what the exact reader alone gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "json/error.hpp"
#include "json/reader.hpp"
#include "json/structural.hpp"
#include "models/restaurant.hpp"
#include "models/restaurant_json.hpp"

namespace restaurant = admin_cli::models::restaurant;
using admin_cli::fuzz::require;

namespace {

// A read as one string: the records written out, or the error with its position.
std::string shown(const restaurant::ReadResult<std::vector<restaurant::JsonRestaurant>>& result) {
    if (result) return restaurant::write_restaurants(result.value());
    const restaurant::ReadError& e = result.error();
    return e.message + " " + std::to_string(e.span.line) + ":" + std::to_string(e.span.column) + " " +
           std::to_string(e.span.offset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    admin_cli::json::Reader exact_reader(text);
    const std::string exact = shown(restaurant::read_restaurant_list(exact_reader));
    const admin_cli::json::Kernel chosen = admin_cli::json::active_kernel();
    for (const admin_cli::json::Kernel kernel : admin_cli::json::kKernels) {
        if (!admin_cli::json::force_kernel(kernel)) continue;
        require(shown(restaurant::read_restaurants(text)) == exact,
                "read_restaurants with a kernel gives other than the exact reader");
    }
    admin_cli::json::force_kernel(chosen);
    auto result = restaurant::read_restaurants(text);
    if (result) {
        const std::string written = restaurant::write_restaurants(result.value());
        auto again = restaurant::read_restaurants(written);
        if (!again) {
            admin_cli::fuzz::fail(("the written records do not read back: " + again.error().message).c_str());
        }
        require(again.value() == result.value(), "the written records read back as other records");
        require(restaurant::write_restaurants(again.value()) == written, "writing is not stable");
        return 0;
    }
    const restaurant::ReadError& error = result.error();
    require(!error.message.empty(), "empty error message");
    const admin_cli::json::Span& span = error.span;
    admin_cli::fuzz::require_position(text, span.offset, {span.line, span.column});
    require(admin_cli::json::locate(text, span.offset) == admin_cli::json::Position{span.line, span.column},
            "error position differs from locate(offset)");
    require(span.end_line == span.line && span.end_column == span.column + (span.offset < text.size() ? 1 : 0),
            "error span is not the one character at its offset");
    require(!admin_cli::json::format_error(text, error.message, span.offset).empty(), "empty formatted error");
    return 0;
}
