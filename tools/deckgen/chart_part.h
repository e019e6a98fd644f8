#pragma once
// Chart parts: a clustered column chart whose data also travels as an
// embedded workbook, so "Edit Data" in PowerPoint finds the numbers.

#include <string>

#include "deck.h"
#include "xml_text.h"
#include "zip_package.h"

namespace orvanta::deckgen {

class ChartSink {
 public:
  explicit ChartSink(ZipPackage& pkg) : pkg_(pkg) {}
  // Writes the chart, its relationships and its workbook; returns the id of
  // the new relationship in `slideRels`.
  std::string add(const Chart& chart, Relationships& slideRels);
  int count() const { return count_; }

 private:
  ZipPackage& pkg_;
  int count_ = 0;
};

// The workbook alone, as the bytes of an .xlsx file.
std::string chartWorkbook(const Chart& chart);

}  // namespace orvanta::deckgen
