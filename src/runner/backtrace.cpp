// Stack traces through GCC's libbacktrace: it unwinds the stack, and reads the program's symbol
// tables and DWARF debug information (compressed sections and inlined calls included) to name
// each address. The object and offset of an address that it cannot name come from the loaded
// objects' program headers.
#include "runner/backtrace.hpp"

#include <backtrace.h>
#include <cxxabi.h>
#include <errno.h>
#include <link.h>

#include <cstdlib>
#include <memory>

namespace admin_cli::runner {
namespace {

constexpr std::size_t kStackLimit = 128;

void ignore_error(void*, const char*, int) {}

// The one libbacktrace state of the process, made on first use; nullptr when it cannot be made.
// Errors (no debug information, an unreadable file) only leave fields empty, so they are dropped.
backtrace_state* state() {
    static backtrace_state* const shared = ::backtrace_create_state(nullptr, /*threaded=*/1, ignore_error, nullptr);
    return shared;
}

struct LoadedObject {
    std::string name;  // file name without directories; empty when the address lies in no loaded object
    std::uintptr_t bias = 0;
};

// The loaded object whose segments hold `address`, and its load bias.
LoadedObject loaded_object_of(std::uintptr_t address) {
    struct Search {
        std::uintptr_t address;
        LoadedObject found;
    } search{address, {}};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& search = *static_cast<Search*>(data);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
                if (segment.p_type == PT_LOAD && search.address >= begin && search.address - begin < segment.p_memsz) {
                    const bool main_program = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
                    std::string_view path = main_program ? program_invocation_name : info->dlpi_name;
                    search.found = {std::string(path.substr(path.rfind('/') + 1)), info->dlpi_addr};
                    return 1;
                }
            }
            return 0;
        },
        &search);
    return search.found;
}

std::string hex(std::uintptr_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[value % 16]);
        value /= 16;
    } while (value != 0);
    return "0x" + digits;
}

// The frames of one address, as libbacktrace reports them: the inlined functions first, the
// function that holds the address last.
std::vector<Frame> frames_at(std::uintptr_t address) {
    std::vector<Frame> frames;
    if (backtrace_state* shared = state()) {
        ::backtrace_pcinfo(
            shared, address,
            [](void* data, std::uintptr_t, const char* file, int line, const char* function) {
                Frame frame;
                if (function != nullptr) frame.function = function;
                if (file != nullptr && line > 0) {
                    frame.file = file;
                    frame.line = static_cast<std::uint32_t>(line);
                }
                static_cast<std::vector<Frame>*>(data)->push_back(std::move(frame));
                return 0;
            },
            ignore_error, &frames);
    }
    if (frames.empty()) frames.emplace_back();
    // The symbol table names the holding function in full and tells where it starts; the debug
    // information may give a function of internal linkage by its bare name only. (Inlined
    // functions keep the name that the debug information gives.)
    Frame& holder = frames.back();
    if (backtrace_state* shared = state()) {
        ::backtrace_syminfo(
            shared, address,
            [](void* data, std::uintptr_t, const char* symbol, std::uintptr_t start, std::uintptr_t) {
                auto& holder = *static_cast<Frame*>(data);
                if (symbol == nullptr) return;
                holder.function = symbol;
                holder.start = start;
            },
            ignore_error, &holder);
    }
    if (holder.function.empty()) {
        const LoadedObject object = loaded_object_of(address);
        holder.object = object.name;
        holder.offset = address - object.bias;
    }
    return frames;
}

}  // namespace

std::vector<std::uintptr_t> record_stack() {
    std::vector<std::uintptr_t> stack;
    if (backtrace_state* shared = state()) {
        stack.reserve(kStackLimit);
        // Skips this function's own frame; libbacktrace leaves out its own.
        ::backtrace_simple(
            shared, 1,
            [](void* data, std::uintptr_t address) {
                auto& stack = *static_cast<std::vector<std::uintptr_t>*>(data);
                stack.push_back(address);
                return stack.size() < kStackLimit ? 0 : 1;
            },
            ignore_error, &stack);
    }
    // The outermost frame may be libbacktrace's end mark, an address of all ones.
    if (!stack.empty() && stack.back() == ~std::uintptr_t{0}) stack.pop_back();
    return stack;
}

std::vector<Frame> frames_of(std::span<const std::uintptr_t> stack) {
    std::vector<Frame> frames;
    for (std::uintptr_t address : stack) {
        std::vector<Frame> at = frames_at(address);
        frames.insert(frames.end(), std::make_move_iterator(at.begin()), std::make_move_iterator(at.end()));
    }
    return frames;
}

std::string demangle(const std::string& symbol) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : symbol;
}

bool is_runner_symbol(std::string_view symbol) {
    // _Z, Z for a local entity (a lambda's operator()), N for a nested name, then its qualifiers.
    if (!symbol.starts_with("_Z")) return false;
    symbol.remove_prefix(2);
    if (symbol.starts_with('Z')) symbol.remove_prefix(1);
    if (!symbol.starts_with('N')) return false;
    symbol.remove_prefix(1);
    while (!symbol.empty() && std::string_view("rVKRO").find(symbol.front()) != std::string_view::npos) {
        symbol.remove_prefix(1);
    }
    return symbol.starts_with("9admin_cli6runner");
}

FrameRange short_trace(const std::vector<Frame>& frames, std::uintptr_t entry) {
    FrameRange range{0, frames.size()};
    // Frames above the runner's belong to the recording itself.
    while (range.first < frames.size() && !is_runner_symbol(frames[range.first].function)) ++range.first;
    if (range.first == frames.size()) range.first = 0;
    while (range.first < frames.size() && is_runner_symbol(frames[range.first].function)) ++range.first;
    if (range.first == frames.size()) return {0, frames.size()};
    for (std::size_t i = range.first; i < frames.size(); ++i) {
        if (entry != 0 && frames[i].start == entry) return {range.first, i + 1};
    }
    for (std::size_t i = range.first; i < frames.size(); ++i) {
        if (is_runner_symbol(frames[i].function)) return {range.first, i};
    }
    return range;
}

std::string format_frames(const std::vector<Frame>& frames, FrameRange range) {
    std::string out;
    for (std::size_t i = range.first; i < range.end && i < frames.size(); ++i) {
        const Frame& frame = frames[i];
        const std::string index = std::to_string(i - range.first);
        out += std::string(index.size() < 4 ? 4 - index.size() : 0, ' ') + index + ": ";
        if (!frame.function.empty()) {
            out += demangle(frame.function);
        } else {
            out += "<unknown>";
            if (!frame.object.empty()) out += " (" + frame.object + "+" + hex(frame.offset) + ")";
        }
        out += '\n';
        if (!frame.file.empty() && frame.line != 0) {
            out += "             at " + frame.file + ":" + std::to_string(frame.line) + "\n";
        }
    }
    return out;
}

std::string backtrace_text(std::span<const std::uintptr_t> stack, bool full, std::uintptr_t entry) {
    const std::vector<Frame> frames = frames_of(stack);
    return format_frames(frames, full ? FrameRange{0, frames.size()} : short_trace(frames, entry));
}

}  // namespace admin_cli::runner
