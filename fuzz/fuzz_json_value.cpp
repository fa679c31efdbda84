// The reader's validation of one JSON text (skip_value, then finish) on arbitrary bytes. Nothing
// may crash; a failure gives a message and an offset whose line and column lie inside the text,
// and its formatted form holds the message and ends with the caret line. With every kernel that
// the machine runs, the structural index has the same entries as the portable kernel's, and the
// walk of the index accepts the text only when the reader does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "json/error.hpp"
#include "json/indexed_reader.hpp"
#include "json/reader.hpp"
#include "json/structural.hpp"

namespace json = admin_cli::json;
using admin_cli::fuzz::require;

namespace {

// The entries of the whole index of `text` by `kernel`, and its validity last.
std::vector<const char*> entries(std::string_view text, json::Kernel kernel) {
    json::StructuralIndex index(text, kernel);
    std::vector<const char*> out;
    const char* const* at = index.begin();
    for (;;) {
        while (at != index.end() && *at != json::StructuralIndex::end_mark()) out.push_back(*at++);
        if (at != index.end()) break;
        at = index.advance(at);
    }
    out.push_back(index.valid() ? "valid" : "invalid");
    return out;
}

void check_kernels(std::string_view text, bool accepted) {
    const std::vector<const char*> portable = entries(text, json::Kernel::kPortable);
    for (const json::Kernel kernel : json::kKernels) {
        if (!json::kernel_supported(kernel)) continue;
        // An invalid index stops at some part after the fault: only its validity is compared.
        const std::vector<const char*> these = entries(text, kernel);
        require(portable.back() == std::string_view("invalid") ? these.back() == portable.back() : these == portable,
                "a kernel's index differs from the portable kernel's");
        json::IndexedReader walk(text, kernel);
        require(!(walk.skip_value() && walk.finish()) || accepted, "the index walk accepts what the reader rejects");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    json::Reader reader(text);
    const bool accepted = reader.skip_value() && reader.finish();
    check_kernels(text, accepted);
    if (accepted) return 0;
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
