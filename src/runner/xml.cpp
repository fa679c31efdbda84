// The XML writer: escaping and the layout of elements.
#include "runner/xml.hpp"

#include "json/utf8.hpp"

namespace admin_cli::runner {
namespace {

namespace utf8 = json::utf8;

// The characters that the report writes as they are: those of XML 1.0 but DEL and the C1
// controls U+0080 to U+009F (NEL, U+0085, among them), which XML allows but which are control
// characters all the same: a reader shows them raw, and XML 1.1 reads NEL as a line end.
bool kept_in_xml(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c < 0x7F) || (c > 0x9F && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

std::string xml_escape(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    utf8::for_each_character(text, [&](const utf8::Character& character, std::string_view bytes) {
        const char32_t c = character.code_point;
        if (!character.valid || !kept_in_xml(c)) {
            out += utf8::kReplacement;
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '&') {
            out += "&amp;";
        } else if (attribute && c == '"') {
            out += "&quot;";
        } else if (attribute && c == '\t') {
            out += "&#9;";
        } else if (attribute && c == '\n') {
            out += "&#10;";
        } else if (c == '\r') {
            out += "&#13;";  // a raw CR, in character data too, would be read back as LF
        } else {
            out += bytes;
        }
    });
    return out;
}

}  // namespace

std::string xml_text(std::string_view text) { return xml_escape(text, false); }
std::string xml_attribute(std::string_view text) { return xml_escape(text, true); }

XmlElement::XmlElement(std::string& out, std::string_view name, Content content, std::size_t depth)
    : XmlElement(out, name, content, depth, 0) {}

XmlElement::XmlElement(std::string& out, std::string_view name, Content content, std::size_t depth,
                       std::size_t enclosing)
    : out_(out),
      name_(name),
      content_(content),
      depth_(depth),
      // ">\n", the indentation and "</name>\n" at most.
      closing_(enclosing + 2 + 2 * depth + name.size() + 4) {
    out_.append(2 * depth_, ' ');
    out_ += '<';
    out_ += name_;
    keep_room();
}

// Writes within the room kept: no allocation, so nothing to throw.
XmlElement::~XmlElement() {
    if (content_ == Content::kText && start_tag_open_) {
        out_ += "/>\n";
        return;
    }
    end_start_tag();
    if (content_ == Content::kElements) out_.append(2 * depth_, ' ');
    out_ += "</";
    out_ += name_;
    out_ += ">\n";
}

XmlElement& XmlElement::attribute(std::string_view name, std::string_view value) {
    guarded([&] {
        out_ += ' ';
        out_ += name;
        out_ += "=\"";
        out_ += xml_attribute(value);
        out_ += '"';
        keep_room();
    });
    return *this;
}

XmlElement& XmlElement::attribute(std::string_view name, std::uint64_t value) {
    return attribute(name, std::to_string(value));
}

XmlElement XmlElement::child(std::string_view name, Content content) {
    return guarded([&] {
        end_start_tag();
        return XmlElement(out_, name, content, depth_ + 1, closing_);
    });
}

XmlElement& XmlElement::text(std::string_view text) {
    guarded([&] {
        end_start_tag();
        out_ += xml_text(text);
        keep_room();
    });
    return *this;
}

void XmlElement::end_start_tag() {
    if (!start_tag_open_) return;
    start_tag_open_ = false;
    out_ += content_ == Content::kElements ? ">\n" : ">";
}

}  // namespace admin_cli::runner
