// The JSON writer: the one escaper of text as a JSON string, and scoped objects and arrays that
// write their own brackets, separators and layout, so that what they write is always JSON.
#pragma once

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
    Scope(std::string& out, Layout layout, std::size_t depth, char open, char close);
    ~Scope();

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
            out_ += std::to_string(value);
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
};

}  // namespace detail

// A JSON object being written; the destructor writes its closing bracket. While a nested scope
// made from it is open, write only to that one.
class ObjectWriter : private detail::Scope {
public:
    // A top-level object appended to `out`, its closing bracket at indentation level `depth`.
    explicit ObjectWriter(std::string& out, Layout layout = Layout::kCompact, std::size_t depth = 0)
        : Scope(out, layout, depth, '{', '}') {}

    template <class T>
    ObjectWriter& member(std::string_view key, const T& value) {
        write_key(key);
        write_value(value);
        return *this;
    }
    [[nodiscard]] ObjectWriter object(std::string_view key, Layout layout);
    [[nodiscard]] ArrayWriter array(std::string_view key, Layout layout);
};

// A JSON array being written; the destructor writes its closing bracket. While a nested scope
// made from it is open, write only to that one.
class ArrayWriter : private detail::Scope {
public:
    // A top-level array appended to `out`, its closing bracket at indentation level `depth`.
    explicit ArrayWriter(std::string& out, Layout layout = Layout::kCompact, std::size_t depth = 0)
        : Scope(out, layout, depth, '[', ']') {}

    template <class T>
    ArrayWriter& element(const T& value) {
        begin_item();
        write_value(value);
        return *this;
    }
    [[nodiscard]] ObjectWriter object(Layout layout);
    [[nodiscard]] ArrayWriter array(Layout layout);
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
