// The JSON writer: the one escaper of text as a JSON string, and scoped objects and arrays that
// write their own brackets, separators and layout, so that what they write is always JSON.
// Closing never allocates: every write through a scope leaves room in the output for the brackets
// that close it and every scope around it, so a destructor cannot throw, not even while the
// stack unwinds after running out of memory. While a scope is open, `out` is written only through
// the scopes (clearing it, to hand a piece on, keeps the room).
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace admin_cli::json {

// Appends `text` to `out` as a JSON string, quotes included: `"` and `\` escaped by a backslash,
// the short escapes \n \r \t \b \f, other control characters (below U+0020), DEL, the C1
// controls and the characters that reorder or hide text (utf8::reorders_or_hides) as \uxxxx in
// lower-case hex, and each byte that is not part of well-formed UTF-8 replaced by U+FFFD as
// UTF-8 bytes; everything else as it is (`/`, `<`, `&`). The result is always valid JSON in valid
// UTF-8 that shows on a terminal as it reads.
void append_quoted(std::string& out, std::string_view text);

// `text` as a JSON string, as append_quoted writes it.
[[nodiscard]] std::string quote(std::string_view text);

// How a scope sets out its members or elements:
//   kCompact   {"a":1,"b":[1,2]}
//   kInline    {"a": 1, "b": [1, 2]}
//   kIndented  one member per line, indented by two spaces a level, the closing bracket on a
//              line of its own at the scope's level; an empty scope is {} or [].
enum class Layout { kCompact, kInline, kIndented };

// A number already written as JSON number text (for example a duration with fixed decimals).
struct NumberText {
    std::string_view text;
};

class ObjectWriter;
class ArrayWriter;

namespace detail {

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// What an object member or an array element has in common: where it writes, its layout, its
// indentation level and whether anything has been written yet.
class Scope {
public:
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

protected:
    // `enclosing`: the bytes that close the scopes around this one. Reserves room for its own too.
    Scope(std::string& out, Layout layout, std::size_t depth, char open, char close, std::size_t enclosing);
    ~Scope();

    // Room for the closing brackets after the last write; throws as an allocation does.
    void keep_room() { out_.reserve(out_.size() + closing_); }

    // Runs `write`, which appends to the output, and keeps room after it. When it throws, what it
    // appended is taken back (without allocating), so that the room kept before it stays.
    template <class Write>
    decltype(auto) guarded(Write write) {
        const std::size_t before = out_.size();
        const bool was_empty = empty_;
        try {
            if constexpr (std::is_void_v<decltype(write())>) {
                write();
                keep_room();
            } else {
                return write();  // a nested scope, which keeps the room itself
            }
        } catch (...) {
            out_.resize(before);
            empty_ = was_empty;
            throw;
        }
    }

    // The separator and the line break before the next member or element.
    void begin_item();
    void write_key(std::string_view key);

    // A scalar value: text as a string; bool; an integer; NumberText; nullptr or an empty
    // optional as null; an optional's value as its own.
    template <class T>
    void write_value(const T& value) {
        if constexpr (std::is_same_v<T, bool>) {
            out_ += value ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
            out_ += "null";
        } else if constexpr (std::is_integral_v<T>) {
            char digits[24];
            out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        } else if constexpr (std::is_same_v<T, NumberText>) {
            out_ += value.text;
        } else if constexpr (kIsOptional<T>) {
            if (value) {
                write_value(*value);
            } else {
                out_ += "null";
            }
        } else {
            static_assert(std::is_convertible_v<const T&, std::string_view>, "not a JSON value");
            append_quoted(out_, value);
        }
    }

    std::string& out_;
    Layout layout_;
    std::size_t depth_;
    bool empty_ = true;
    char close_;
    std::size_t closing_;  // the bytes that close this scope and every one around it, at most
};

}  // namespace detail

// A JSON object being written; the destructor writes its closing bracket. While a nested scope
// made from it is open, write only to that one.
class ObjectWriter : private detail::Scope {
public:
    // A top-level object appended to `out`, its closing bracket at indentation level `depth`.
    explicit ObjectWriter(std::string& out, Layout layout = Layout::kCompact, std::size_t depth = 0)
        : Scope(out, layout, depth, '{', '}', 0) {}

    template <class T>
    ObjectWriter& member(std::string_view key, const T& value) {
        guarded([&] {
            write_key(key);
            write_value(value);
        });
        return *this;
    }
    [[nodiscard]] ObjectWriter object(std::string_view key, Layout layout);
    [[nodiscard]] ArrayWriter array(std::string_view key, Layout layout);

private:
    friend class ArrayWriter;
    ObjectWriter(std::string& out, Layout layout, std::size_t depth, std::size_t enclosing)
        : Scope(out, layout, depth, '{', '}', enclosing) {}
};

// A JSON array being written; the destructor writes its closing bracket. While a nested scope
// made from it is open, write only to that one.
class ArrayWriter : private detail::Scope {
public:
    // A top-level array appended to `out`, its closing bracket at indentation level `depth`.
    explicit ArrayWriter(std::string& out, Layout layout = Layout::kCompact, std::size_t depth = 0)
        : Scope(out, layout, depth, '[', ']', 0) {}

    template <class T>
    ArrayWriter& element(const T& value) {
        guarded([&] {
            begin_item();
            write_value(value);
        });
        return *this;
    }
    [[nodiscard]] ObjectWriter object(Layout layout);
    [[nodiscard]] ArrayWriter array(Layout layout);

private:
    friend class ObjectWriter;
    ArrayWriter(std::string& out, Layout layout, std::size_t depth, std::size_t enclosing)
        : Scope(out, layout, depth, '[', ']', enclosing) {}
};

// Appends one object in compact layout and a line break to `out` (a line of JSON lines):
// `write(ObjectWriter&)` writes its members.
template <class Write>
void append_object_line(std::string& out, Write write) {
    {
        ObjectWriter line(out);
        write(line);
    }
    out += '\n';
}

}  // namespace admin_cli::json
