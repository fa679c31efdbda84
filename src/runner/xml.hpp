// The XML writer of the JUnit report: escaping per context (character data, attribute value) and
// elements that write their own start and end tags, one element a line, indented by two spaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace admin_cli::runner {

// `text` as XML character data: `<`, `>` and `&` escaped, TAB and LF kept, CR as a character
// reference (a raw one would be read back as LF); every other control character (C0, DEL and the
// C1 controls U+0080 to U+009F), the other characters that XML 1.0 forbids (U+FFFE, U+FFFF) and
// every byte that is not UTF-8 replaced by U+FFFD, one for each.
[[nodiscard]] std::string xml_text(std::string_view text);
// `text` as the value of an XML attribute, without the surrounding quotes: as xml_text, and also
// `"` escaped and TAB, LF and CR written as character references.
[[nodiscard]] std::string xml_attribute(std::string_view text);

inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// An XML element being written, on a line of its own at its indentation level. An element holds
// either child elements (a block: its start tag, each child on its own lines, its end tag on a
// line of its own, even when it has no child) or character data (a leaf: `<name>text</name>`,
// or `<name/>` when no text is given). The destructor writes what closes it, within room that
// every write keeps for the closing tags of the element and those around it, so it never
// allocates and cannot throw, not even while the stack unwinds after running out of memory.
// Attributes come before any content; while a child is open, write only to the child (and to
// `out` only through the elements).
class XmlElement {
public:
    enum class Content { kElements, kText };

    // A top-level element appended to `out`.
    XmlElement(std::string& out, std::string_view name, Content content = Content::kElements, std::size_t depth = 0);
    XmlElement(const XmlElement&) = delete;
    XmlElement& operator=(const XmlElement&) = delete;
    ~XmlElement();

    XmlElement& attribute(std::string_view name, std::string_view value);
    XmlElement& attribute(std::string_view name, std::uint64_t value);
    // A child element of a block.
    [[nodiscard]] XmlElement child(std::string_view name, Content content);
    // Character data of a leaf (escaped by xml_text); empty text still gives a start and end tag.
    XmlElement& text(std::string_view text);

private:
    // `enclosing`: the bytes that close the elements around this one.
    XmlElement(std::string& out, std::string_view name, Content content, std::size_t depth, std::size_t enclosing);
    void end_start_tag();
    void keep_room() { out_.reserve(out_.size() + closing_); }
    // Runs `write`, which appends to the output; when it throws, what it appended is taken back
    // (without allocating), so that the room kept before it stays.
    template <class Write>
    decltype(auto) guarded(Write write) {
        const std::size_t before = out_.size();
        const bool was_open = start_tag_open_;
        try {
            return write();
        } catch (...) {
            out_.resize(before);
            start_tag_open_ = was_open;
            throw;
        }
    }

    std::string& out_;
    std::string name_;
    Content content_;
    std::size_t depth_;
    bool start_tag_open_ = true;
    std::size_t closing_;  // the bytes that close this element and every one around it, at most
};

}  // namespace admin_cli::runner
