#include "package_text.h"

#include <cctype>
#include <cstring>

#include "opc_package.h"

namespace orvanta::engine {

std::string toXmlText(const std::string& s) {
  std::string out;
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

std::string encodeTarget(const std::string& target) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : target) {
    // strchr finds the terminator too: a NUL is encoded like any other
    // character a URI may not hold.
    if (c != '\0' && (std::isalnum(c) || std::strchr("-._~!$&'()*+,;=:@/", c))) {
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
    x += "<Relationship Id=\"" + toXmlText(r.id) + "\" Type=\"" + toXmlText(r.type) + "\" Target=\"";
    x += toXmlText(r.external || r.verbatim ? r.target : encodeTarget(opc::relativeTarget(fromPart, r.target)));
    x += r.external ? "\" TargetMode=\"External\"/>" : "\"/>";
  }
  return x + "</Relationships>";
}

}  // namespace orvanta::engine
