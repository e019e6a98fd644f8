#include "package_text.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "opc_package.h"

namespace orvanta::engine {

void appendXmlText(std::string& out, std::string_view s) {
  // Names, types and part names seldom hold anything to escape. (A plain
  // loop: find_first_of searches the four characters once per byte.)
  const auto escaped = [](char c) { return c == '&' || c == '<' || c == '>' || c == '"'; };
  if (std::none_of(s.begin(), s.end(), escaped)) {
    out += s;
    return;
  }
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
}

std::string toXmlText(const std::string& s) {
  std::string out;
  appendXmlText(out, s);
  return out;
}

namespace {

// The characters a URI holds as they are, by byte value.
struct UriCharacters {
  bool plain[256] = {};
  UriCharacters() {
    for (int c = 1; c < 128; ++c) plain[c] = std::isalnum(c) || std::strchr("-._~!$&'()*+,;=:@/", c);
  }
};

}  // namespace

std::string encodeTarget(const std::string& target) {
  static const char* kHex = "0123456789ABCDEF";
  static const UriCharacters kUri;
  std::string out;
  out.reserve(target.size());
  for (unsigned char c : target) {
    // A NUL is encoded like any other character a URI may not hold.
    if (kUri.plain[c]) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string relationshipsXml(const std::vector<PieceRelationship>& rels, const std::string& fromPart) {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& r : rels) {
    x += "<Relationship Id=\"";
    appendXmlText(x, r.id);
    x += "\" Type=\"";
    appendXmlText(x, r.type);
    x += "\" Target=\"";
    appendXmlText(x, r.external || r.verbatim ? r.target : encodeTarget(opc::relativeTarget(fromPart, r.target)));
    x += r.external ? "\" TargetMode=\"External\"/>" : "\"/>";
  }
  return x + "</Relationships>";
}

}  // namespace orvanta::engine
