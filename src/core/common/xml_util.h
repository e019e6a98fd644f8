#pragma once
// pugixml knows nothing of namespaces; these helpers resolve prefixes the way
// XML Namespaces says, so a package that binds "p:" or "a:" to other prefixes
// (or uses default namespaces) reads the same.

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvanta::xml {

// Parses a part. Keeps single-space text nodes: with pugixml's defaults
// "<a:t> </a:t>" comes back empty and a real space on a slide is lost.
// Refuses a part with more nodes than maxNodesPerPart(); returns how many
// it holds (elements, attributes and text runs, counted before parsing).
std::uint64_t parse(pugi::xml_document& doc, const std::string& bytes, const std::string& partName);
// The same, for a part read only to be looked at once: the document is made
// in `bytes` themselves, which it changes and which must outlive it.
std::uint64_t parseInPlace(pugi::xml_document& doc, std::string& bytes, const std::string& partName);
// pugixml spends some 40 to 70 bytes on each node and sets no bound of its
// own; this one keeps a part of tiny elements from taking gigabytes. Tests
// lower it.
std::uint64_t& maxNodesPerPart();
// Serializes with a standalone UTF-8 declaration and no reformatting.
std::string serialize(const pugi::xml_document& doc);
// One element and what it holds, as written, without a declaration.
std::string serialize(pugi::xml_node node);

std::string_view localName(const char* qname);
inline std::string_view localName(pugi::xml_node n) { return localName(n.name()); }
// Namespace URI bound to `prefix` ("" = default namespace) in scope at `n`.
std::string_view lookupNamespace(pugi::xml_node n, std::string_view prefix);
std::string_view namespaceOf(pugi::xml_node element);
bool is(pugi::xml_node n, std::string_view ns, std::string_view local);
pugi::xml_node child(pugi::xml_node n, std::string_view ns, std::string_view local);
// An attribute in namespace `ns` (prefixed), e.g. r:id.
pugi::xml_attribute attribute(pugi::xml_node n, std::string_view ns, std::string_view local);
// Namespace URI of a prefixed attribute ("" for an unprefixed one).
std::string_view namespaceOfAttribute(pugi::xml_node owner, pugi::xml_attribute a);
// Finds (or declares) a prefix for `ns` usable at `n`; declares it on the
// document element when absent.
std::string prefixFor(pugi::xml_node n, std::string_view ns, std::string_view preferred);
std::string qualified(const std::string& prefix, std::string_view local);

// Depth-first walk without recursion, so hostile nesting cannot exhaust the
// stack. `visit(node)` returns false to skip the node's children. Throws
// Failure when the nesting is deeper than any real part.
template <class F>
void walk(pugi::xml_node root, F&& visit);

void throwTooDeep();

// The namespace declarations in scope during a walk, kept on a stack per
// prefix: each lookup is one hash probe, where lookupNamespace scans every
// attribute of the element and its ancestors, which makes a walk over an
// element with many prefixed attributes quadratic.
class NamespaceScope {
 public:
  // Starts with the declarations of `root`'s ancestors (not its own).
  explicit NamespaceScope(pugi::xml_node root);
  void enter(pugi::xml_node element);
  void leave(pugi::xml_node element);
  std::string_view resolve(std::string_view prefix) const;
  // As namespaceOfAttribute, for an attribute of the element entered last.
  std::string_view namespaceOfAttribute(pugi::xml_attribute a) const;

 private:
  std::unordered_map<std::string_view, std::vector<std::string_view>> bound_;
};

// walk() for visitors that resolve prefixes: `visit(node, scope)` sees the
// declarations in scope at `node`, including its own.
template <class F>
void walkInScope(pugi::xml_node root, F&& visit) {
  constexpr int kMaxDepth = 4096;
  NamespaceScope scope(root);
  pugi::xml_node n = root;
  int depth = 0;
  while (n) {
    const bool element = n.type() == pugi::node_element;
    if (element) scope.enter(n);
    bool descend = (element || n.type() == pugi::node_document) && visit(n, static_cast<const NamespaceScope&>(scope));
    if (descend && n.first_child()) {
      n = n.first_child();
      if (++depth > kMaxDepth) throwTooDeep();
      continue;
    }
    if (element) scope.leave(n);
    while (n && n != root && !n.next_sibling()) {
      n = n.parent();
      --depth;
      if (n.type() == pugi::node_element) scope.leave(n);
    }
    if (!n || n == root) break;
    n = n.next_sibling();
  }
}

template <class F>
void walk(pugi::xml_node root, F&& visit) {
  constexpr int kMaxDepth = 4096;
  pugi::xml_node n = root;
  int depth = 0;
  while (n) {
    bool descend = (n.type() == pugi::node_element || n.type() == pugi::node_document) && visit(n);
    if (descend && n.first_child()) {
      n = n.first_child();
      if (++depth > kMaxDepth) throwTooDeep();
      continue;
    }
    while (n && n != root && !n.next_sibling()) {
      n = n.parent();
      --depth;
    }
    if (!n || n == root) break;
    n = n.next_sibling();
  }
}

}  // namespace orvanta::xml
