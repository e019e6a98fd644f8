#include "xml_util.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "error_trap.h"

namespace orvanta::xml {

namespace {

[[noreturn]] void notWellFormed(const std::string& partName, const std::string& what, size_t offset) {
  throw Failure(FailureKind::Damaged, "The presentation is damaged: the part " + partName +
                                          " is not well-formed XML (" + what + " at offset " + std::to_string(offset) +
                                          ")");
}

// The bytes every state of the scan stops at; the string's own NUL ends
// every run.
struct StopBytes {
  bool stop[256] = {};
  constexpr StopBytes() {
    for (const unsigned char c : {'<', '>', '"', '\'', '=', '&', '\0'}) stop[c] = true;
  }
};
constexpr StopBytes kStop{};

// pugixml passes over what other readers refuse: a document type, whose
// entities it would not expand (a part that other readers read quite
// differently, or not at all), and references to entities nobody declared,
// which it keeps as text. Such a part is not read as if it were sound.
//
// Every part is scanned before it is parsed, and a slide is mostly short
// tags and short quoted values: the bytes that matter are found through a
// table, a byte at a time, rather than with a library search per value.
class MarkupScan {
 public:
  MarkupScan(const std::string& bytes, const std::string& partName)
      : b_(bytes), p_(reinterpret_cast<const unsigned char*>(bytes.c_str())), n_(bytes.size()), part_(partName) {}

  // Returns the number of nodes pugixml will make, or a little more.
  std::uint64_t run() {
    while (i_ < n_) {
      if (p_[i_] == '<') {
        markup();
        continue;
      }
      ++nodes_;  // a text: up to the next tag, past every reference in it
      skipTo('<');
    }
    return nodes_;
  }

 private:
  size_t nextStop(size_t i) const {
    const unsigned char* const p = p_;
    while (!kStop.stop[p[i]]) ++i;
    return i;
  }
  bool at(std::string_view s) const { return b_.compare(i_, s.size(), s) == 0; }
  void skipPast(std::string_view end) {
    const size_t e = b_.find(end, i_);
    i_ = e == std::string::npos ? n_ : e + end.size();
  }

  void markup() {
    const char next = i_ + 1 < n_ ? b_[i_ + 1] : '\0';
    if (next == '!' || next == '?') {
      if (at("<!--")) return skipPast("-->");
      if (at("<![CDATA[")) return skipPast("]]>");
      if (at("<?")) return skipPast("?>");
      throw Failure(FailureKind::Damaged, "The presentation is damaged: the part " + part_ +
                                              " declares a document type, which presentation parts may not hold");
    }
    // A tag: attribute values may hold references; a quoted '>' does not
    // end it.
    if (next != '/') ++nodes_;
    for (++i_;;) {
      i_ = nextStop(i_);
      if (i_ >= n_) return;
      const unsigned char c = p_[i_];
      if (c == '>') {
        ++i_;
        return;
      }
      nodes_ += c == '=';
      if (c == '"' || c == '\'') {
        ++i_;
        skipTo(c);
      }
      if (i_ < n_) ++i_;
    }
  }

  // On to the first `end` (or the end of the part), past every reference.
  void skipTo(unsigned char end) {
    for (;;) {
      i_ = nextStop(i_);
      if (i_ >= n_ || p_[i_] == end) return;
      if (p_[i_] == '&') {
        reference();
      } else {
        ++i_;
      }
    }
  }

  void reference() {
    const size_t start = i_;
    const size_t semi = b_.find(';', start);
    if (semi == std::string::npos || semi - start > 12) notWellFormed(part_, "an unescaped '&'", start);
    const std::string_view name(b_.data() + start + 1, semi - start - 1);
    bool known = name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
    if (!known && name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      known = !digits.empty() && std::all_of(digits.begin(), digits.end(), [&](char d) {
        return std::isdigit(static_cast<unsigned char>(d)) || (hex && std::isxdigit(static_cast<unsigned char>(d)));
      });
    }
    if (!known) notWellFormed(part_, "a reference to the undeclared entity &" + std::string(name) + ";", start);
    i_ = semi + 1;
  }

  const std::string& b_;
  const unsigned char* const p_;  // b_'s bytes, NUL after the last
  const size_t n_;
  const std::string& part_;
  size_t i_ = 0;
  std::uint64_t nodes_ = 0;
};

}  // namespace

std::uint64_t& maxNodesPerPart() {
  // Some ten times what the largest real slides hold.
  static std::uint64_t limit = 3000000;
  return limit;
}

namespace {

template <class Load>
std::uint64_t parseWith(pugi::xml_document& doc, const std::string& bytes, const std::string& partName, Load load) {
  const std::uint64_t nodes = MarkupScan(bytes, partName).run();
  if (nodes > maxNodesPerPart()) {
    throw Failure(FailureKind::Damaged, "The presentation is damaged: the part " + partName + " holds more than " +
                                            std::to_string(maxNodesPerPart()) +
                                            " XML elements, attributes and texts, far more than a real part");
  }
  const unsigned flags = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;
  const pugi::xml_parse_result r = load(flags);
  // Sound XML that memory is too short for is no damage of the file.
  if (r.status == pugi::status_out_of_memory) throw std::bad_alloc();
  if (!r) {
    throw Failure(FailureKind::Damaged, "The presentation is damaged: the part " + partName +
                                            " is not well-formed XML (" + r.description() + " at offset " +
                                            std::to_string(r.offset) + ")");
  }
  if (!doc.document_element()) {
    throw Failure(FailureKind::Damaged, "The presentation is damaged: the part " + partName + " holds no XML element");
  }
  return nodes;
}

}  // namespace

std::uint64_t parse(pugi::xml_document& doc, const std::string& bytes, const std::string& partName) {
  return parseWith(doc, bytes, partName,
                   [&](unsigned flags) { return doc.load_buffer(bytes.data(), bytes.size(), flags); });
}

std::uint64_t parseInPlace(pugi::xml_document& doc, std::string& bytes, const std::string& partName) {
  return parseWith(doc, bytes, partName,
                   [&](unsigned flags) { return doc.load_buffer_inplace(bytes.data(), bytes.size(), flags); });
}

namespace {
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};
}  // namespace

std::string serialize(const pugi::xml_document& doc) {
  StringWriter w;
  w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_declaration) continue;
    n.print(w, "", pugi::format_raw, pugi::encoding_utf8);
  }
  return std::move(w.out);
}

std::string serialize(pugi::xml_node node) {
  StringWriter w;
  node.print(w, "", pugi::format_raw, pugi::encoding_utf8);
  return std::move(w.out);
}

std::string_view localName(const char* qname) {
  const char* colon = std::strchr(qname, ':');
  return colon ? std::string_view(colon + 1) : std::string_view(qname);
}

static std::string_view prefixOfName(const char* qname) {
  const char* colon = std::strchr(qname, ':');
  return colon ? std::string_view(qname, static_cast<size_t>(colon - qname)) : std::string_view();
}

std::string_view lookupNamespace(pugi::xml_node n, std::string_view prefix) {
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
  for (; n && n.type() == pugi::node_element; n = n.parent()) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      const char* name = a.name();
      if (prefix.empty()) {
        if (std::strcmp(name, "xmlns") == 0) return a.value();
      } else if (std::strncmp(name, "xmlns:", 6) == 0 && prefix == std::string_view(name + 6)) {
        return a.value();
      }
    }
  }
  return {};
}

std::string_view namespaceOf(pugi::xml_node element) { return lookupNamespace(element, prefixOfName(element.name())); }

bool is(pugi::xml_node n, std::string_view ns, std::string_view local) {
  return n.type() == pugi::node_element && localName(n) == local && namespaceOf(n) == ns;
}

pugi::xml_node child(pugi::xml_node n, std::string_view ns, std::string_view local) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (is(c, ns, local)) return c;
  }
  return {};
}

std::string_view namespaceOfAttribute(pugi::xml_node owner, pugi::xml_attribute a) {
  std::string_view prefix = prefixOfName(a.name());
  if (prefix.empty() || prefix == "xmlns") return {};
  return lookupNamespace(owner, prefix);
}

pugi::xml_attribute attribute(pugi::xml_node n, std::string_view ns, std::string_view local) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    if (localName(a.name()) == local && namespaceOfAttribute(n, a) == ns) return a;
  }
  return {};
}

std::string prefixFor(pugi::xml_node n, std::string_view ns, std::string_view preferred) {
  for (pugi::xml_node e = n; e && e.type() == pugi::node_element; e = e.parent()) {
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
      if (std::strncmp(a.name(), "xmlns:", 6) == 0 && ns == a.value()) {
        std::string prefix(a.name() + 6);
        // Only usable when no nearer declaration rebinds the same prefix.
        if (lookupNamespace(n, prefix) == ns) return prefix;
      }
    }
  }
  pugi::xml_node root = n.root().first_child();
  while (root && root.type() != pugi::node_element) root = root.next_sibling();
  std::string prefix(preferred);
  for (int i = 1; !lookupNamespace(n, prefix).empty(); ++i) prefix = std::string(preferred) + std::to_string(i);
  root.append_attribute(("xmlns:" + prefix).c_str()).set_value(std::string(ns).c_str());
  return prefix;
}

std::string qualified(const std::string& prefix, std::string_view local) {
  return prefix.empty() ? std::string(local) : prefix + ":" + std::string(local);
}

namespace {

// The prefix a declaration binds ("" for the default namespace), or
// nothing when the attribute declares none.
bool declaredPrefix(pugi::xml_attribute a, std::string_view& prefix) {
  const char* name = a.name();
  if (std::strcmp(name, "xmlns") == 0) {
    prefix = {};
    return true;
  }
  if (std::strncmp(name, "xmlns:", 6) == 0) {
    prefix = name + 6;
    return true;
  }
  return false;
}

}  // namespace

NamespaceScope::NamespaceScope(pugi::xml_node root) {
  std::vector<pugi::xml_node> ancestors;
  for (pugi::xml_node e = root.parent(); e && e.type() == pugi::node_element; e = e.parent()) ancestors.push_back(e);
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) enter(*it);
}

void NamespaceScope::enter(pugi::xml_node element) {
  // Backwards, so that of two declarations of one prefix on an element the
  // first ends on top, as lookupNamespace finds it.
  std::string_view prefix;
  for (pugi::xml_attribute a = element.last_attribute(); a; a = a.previous_attribute()) {
    if (declaredPrefix(a, prefix)) bound_[prefix].push_back(a.value());
  }
}

void NamespaceScope::leave(pugi::xml_node element) {
  std::string_view prefix;
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    if (declaredPrefix(a, prefix)) {
      auto it = bound_.find(prefix);
      it->second.pop_back();
      if (it->second.empty()) bound_.erase(it);
    }
  }
}

std::string_view NamespaceScope::resolve(std::string_view prefix) const {
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
  auto it = bound_.find(prefix);
  return it == bound_.end() ? std::string_view() : it->second.back();
}

std::string_view NamespaceScope::namespaceOfAttribute(pugi::xml_attribute a) const {
  std::string_view prefix = prefixOfName(a.name());
  if (prefix.empty() || prefix == "xmlns") return {};
  return resolve(prefix);
}

void throwTooDeep() {
  throw Failure(FailureKind::Damaged,
                "The presentation is damaged: an XML part is nested too deeply to be a real presentation part");
}

}  // namespace orvanta::xml
