// One slide's text, read, parsed and let go of as the deck's memory allows.

#include <QByteArray>
#include <cstring>

#include "deck.h"
#include "error_trap.h"
#include "xml_util.h"

namespace orvanta::engine {

namespace {

constexpr std::string_view kP = opc::ns::kPresentationML;

}  // namespace

const std::string& SlideData::rawXml() const {
  if (!rawLoaded_) {
    if (!packed_.empty()) {
      const QByteArray text =
          qUncompress(QByteArray::fromRawData(packed_.data(), static_cast<qsizetype>(packed_.size())));
      raw_.assign(text.constData(), static_cast<size_t>(text.size()));
      std::string().swap(packed_);
    } else {
      raw_ = deck->pkg->readXml(part);
    }
    rawLoaded_ = true;
    if (releasable_) deck->noteParsed(this);
  }
  return raw_;
}

std::string SlideData::currentXml() const {
  if (changed_ && dom_) return xml::serialize(*dom_);
  return rawXml();
}

SlideData::~SlideData() {
  if (releasable_ && deck) deck->forgetSlide(this);
}

void SlideData::release() const {
  if (!releasable_) return;
  if (changed_ || !pristine) {
    if (dom_ && changed_) {
      raw_ = xml::serialize(*dom_);
      rawLoaded_ = true;
    }
    dom_.reset();
    if (rawLoaded_) {
      // Packed: a slide's XML shrinks to a tenth or less, and text made to
      // grow when written out (quotes, '>') shrinks most of all.
      const QByteArray packed = qCompress(QByteArray::fromRawData(raw_.data(), static_cast<qsizetype>(raw_.size())), 1);
      packed_.assign(packed.constData(), static_cast<size_t>(packed.size()));
      std::string().swap(raw_);
      rawLoaded_ = false;
    }
    return;
  }
  dom_.reset();
  std::string().swap(raw_);
  rawLoaded_ = false;
}

std::uint64_t SlideData::memoryCost() const { return raw_.size() + packed_.size() + (dom_ ? domCost_ : 0); }

pugi::xml_document& SlideData::dom() const {
  if (releasable_) deck->noteParsed(this);
  if (!dom_) {
    auto d = std::make_unique<pugi::xml_document>();
    const std::string& text = rawXml();
    // pugixml keeps a copy of the text and a node of some 40 to 70 bytes
    // for each element, attribute and text.
    domCost_ = text.size() + xml::parse(*d, text, part) * 70;
    if (!xml::is(d->document_element(), kP, "sld")) {
      throw Failure("The presentation is damaged: " + part + " is not a slide");
    }
    dom_ = std::move(d);
  }
  return *dom_;
}

pugi::xml_node SlideData::cSld() const {
  pugi::xml_node c = xml::child(dom().document_element(), kP, "cSld");
  if (!c) throw Failure("The presentation is damaged: the slide " + part + " has no content element");
  return c;
}

pugi::xml_node SlideData::spTree() const { return xml::child(cSld(), kP, "spTree"); }
pugi::xml_node SlideData::bg() const { return xml::child(cSld(), kP, "bg"); }

const opc::Relationship* SlideData::rel(std::string_view id) const { return deck->pkg->relationship(part, id); }

std::string SlideData::newRelId() const {
  for (int n = 1;; ++n) {
    std::string id = "rIdOv" + std::to_string(n);
    bool taken = rel(id) != nullptr;
    for (const auto& e : extras) taken = taken || e.relId == id;
    if (!taken) return id;
  }
}

}  // namespace orvanta::engine
