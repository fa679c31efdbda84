// The reader's validation of one JSON text (skip_value, then finish) on arbitrary bytes. Nothing
// may crash; a failure gives a message and an offset whose line and column lie inside the text,
// and its formatted form holds the message and ends with the caret line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "json/error.hpp"
#include "json/reader.hpp"

namespace json = admin_cli::json;
using admin_cli::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    json::Reader reader(text);
    if (reader.skip_value() && reader.finish()) return 0;
    const json::SyntaxError& error = reader.error();
    const std::string message = json::message(error);
    require(!message.empty(), "empty syntax error message");
    const json::Position position = json::locate(text, error.offset);
    admin_cli::fuzz::require_position(text, error.offset, position);
    const std::string shown = json::format_error(text, message, error.offset);
    require(shown.starts_with(message + " at line " + std::to_string(position.line) + " column " +
                              std::to_string(position.column) + "\n"),
            "formatted error does not start with the message and position");
    require(shown.ends_with("^\n"), "formatted error does not end with the caret line");
    return 0;
}
