#pragma once
// Texts of the package parts that a piece writer makes itself rather than
// copies: escaped attribute values, relationship targets as URIs, and whole
// relationships parts.

#include <string>
#include <string_view>
#include <vector>

namespace orvanta::engine {

// One relationship of a part in the piece being written.
struct PieceRelationship {
  std::string id, type, target;  // target: output part name, or the raw external target
  bool external = false;
  bool verbatim = false;  // written as it stands (a fragment within the part)
};

// `s` with the characters XML gives a meaning to escaped, for attribute values.
std::string toXmlText(const std::string& s);
// The same, appended to `out`.
void appendXmlText(std::string& out, std::string_view s);
// Relationship targets are URIs: characters a part name may not hold as
// they are (a space, non-ASCII letters) are percent-encoded.
std::string encodeTarget(const std::string& target);
// The relationships part of `fromPart` ("" for the package itself).
std::string relationshipsXml(const std::vector<PieceRelationship>& rels, const std::string& fromPart);

}  // namespace orvanta::engine
