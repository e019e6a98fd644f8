/*
 * Builds the text of OOXML parts by joining strings, with no DOM. xmlEscape makes any text fit for
 * element content or a double-quoted attribute. The attr overloads produce attributes that can be
 * appended as they are. Relationships collects the targets of one .rels part and numbers them in
 * the order they are added, so the id a caller gets from add() is the one xml() later writes.
 */
#pragma once
// Small helpers for writing XML as text: escaping, numbers, and a
// relationships part that hands out its own ids.

#include <string>
#include <string_view>
#include <vector>

namespace orvanta::deckgen {

// Every part begins with this declaration, and it ends in CRLF, so the root element starts on the
// next line.
inline constexpr const char* kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

inline constexpr const char* kNsA = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr const char* kNsR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* kNsP = "http://schemas.openxmlformats.org/presentationml/2006/main";

// The a:, r: and p: declarations every presentation part opens with.
inline std::string pmlNamespaces() {
  // The leading space lets the result follow an element name directly, as in "<p:sld" +
  // pmlNamespaces() + ">".
  return std::string(" xmlns:a=\"") + kNsA + "\" xmlns:r=\"" + kNsR + "\" xmlns:p=\"" + kNsP + "\"";
}

// Replaces the four characters that can break element text or a double-quoted attribute. The
// apostrophe passes through because attr and Relationships quote with double quotes. For example,
// "a<b & c" becomes "a&lt;b &amp; c".
inline std::string xmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

inline std::string n(long long v) { return std::to_string(v); }

// Each overload starts with a space, so calls can follow an element name directly: attr("x",
// 914400) gives x="914400" with a leading space.
inline std::string attr(const char* name, long long v) {
  return std::string(" ") + name + "=\"" + std::to_string(v) + "\"";
}
// The string overload escapes the value; the integer overload needs no escaping.
inline std::string attr(const char* name, std::string_view v) {
  return std::string(" ") + name + "=\"" + xmlEscape(v) + "\"";
}

namespace reltype {
inline constexpr const char* kOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr const char* kCore =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr const char* kExtended =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
inline constexpr const char* kSlideMaster =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster";
inline constexpr const char* kSlideLayout =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
inline constexpr const char* kSlide = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
inline constexpr const char* kNotesMaster =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesMaster";
inline constexpr const char* kNotesSlide =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesSlide";
inline constexpr const char* kTheme = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";
inline constexpr const char* kImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr const char* kPresProps =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/presProps";
inline constexpr const char* kViewProps =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/viewProps";
inline constexpr const char* kTableStyles =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/tableStyles";
inline constexpr const char* kChart = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";
inline constexpr const char* kPackage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/package";
}  // namespace reltype

class Relationships {
 public:
  // Returns the new relationship's id ("rId1", "rId2", ...).
  std::string add(const char* type, std::string target) {
    // The id is the entry's 1-based position, so the third call returns rId3. xml() derives ids
    // the same way, which stays in step only while entries are never removed or reordered.
    entries_.push_back({type, std::move(target)});
    return "rId" + std::to_string(entries_.size());
  }
  bool empty() const { return entries_.empty(); }
  std::string xml() const {
    std::string s = kXmlDecl;
    s += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (size_t i = 0; i < entries_.size(); ++i)
      s += "<Relationship Id=\"rId" + std::to_string(i + 1) + "\" Type=\"" + entries_[i].type + "\" Target=\"" +
           xmlEscape(entries_[i].target) + "\"/>";
    s += "</Relationships>";
    return s;
  }

 private:
  struct Entry {
    // The type is stored as a pointer, not copied, so it must outlive this object, as the reltype
    // literals do. It is also written unescaped.
    const char* type;
    std::string target;
  };
  std::vector<Entry> entries_;
};

}  // namespace orvanta::deckgen
