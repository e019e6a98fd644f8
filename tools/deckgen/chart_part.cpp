/*
 * Builds the parts of an editable column chart: chartXml writes the DrawingML chart with cached
 * strings and numbers, sheetXml writes the same numbers as a worksheet, and chartWorkbook zips
 * that worksheet with its workbook, styles and relationship parts into .xlsx bytes in memory.
 * ChartSink::add ties them into the presentation package: it stores the workbook under
 * ppt/embeddings, the chart under ppt/charts, links the chart to its workbook, and links the slide
 * to the chart. Both the chart's formulas and the worksheet use one layout: series names in row 1
 * from column B, categories in column A from row 2, and series i in column i+1.
 */
#include "chart_part.h"

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace orvanta::deckgen {
namespace {

// Namespace of the chart part's c: elements.
constexpr const char* kNsC = "http://schemas.openxmlformats.org/drawingml/2006/chart";
// Default namespace of the workbook, worksheet and styles parts inside the embedded .xlsx.
constexpr const char* kNsS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Single-letter column name, so 0 is A and 25 is Z; ChartSink::add caps series at 25 so series
// columns stay within B to Z.
std::string column(size_t i) { return std::string(1, char('A' + i)); }

// Formats with up to 15 significant digits, so 57.4 prints as "57.4" and whole numbers print
// without a decimal point.
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// String reference with its cached values: a formula such as Sheet1!$B$1, a ptCount equal to the
// number of values, then one pt per value with idx counting from 0.
std::string strCache(const std::string& ref, const std::vector<std::string>& values) {
  std::string s = "<c:strRef><c:f>" + ref + "</c:f><c:strCache>" + "<c:ptCount" +
                  attr("val", static_cast<long long>(values.size())) + "/>";
  for (size_t i = 0; i < values.size(); ++i)
    s += "<c:pt" + attr("idx", static_cast<long long>(i)) + "><c:v>" + xmlEscape(values[i]) + "</c:v></c:pt>";
  return s + "</c:strCache></c:strRef>";
}

// Chart part for a clustered column chart; the cached values let a viewer draw the chart without
// opening the embedded workbook.
std::string chartXml(const Chart& c) {
  const size_t cats = c.categories.size();
  std::string s = kXmlDecl;
  s += std::string("<c:chartSpace xmlns:c=\"") + kNsC + "\" xmlns:a=\"" + kNsA + "\" xmlns:r=\"" + kNsR + "\">";
  s += "<c:date1904 val=\"0\"/><c:lang val=\"en-US\"/><c:roundedCorners val=\"0\"/><c:chart>";
  // With no title the automatic title is marked deleted, so no default title text appears.
  if (!c.title.empty())
    s += "<c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr sz=\"1800\" b=\"0\"/></a:pPr>"
         "<a:r><a:rPr lang=\"en-US\"/><a:t>" +
         xmlEscape(c.title) +
         "</a:t></a:r></a:p></c:rich></c:tx><c:overlay val=\"0\"/></c:title><c:autoTitleDeleted val=\"0\"/>";
  else
    s += "<c:autoTitleDeleted val=\"1\"/>";
  // One barChart holds every series, each drawn as columns next to the others.
  s += "<c:plotArea><c:layout/><c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>"
       "<c:varyColors val=\"0\"/>";
  // Row 1 holds the series names, so 4 categories occupy rows 2 to 5 and lastRow is "5".
  const std::string lastRow = std::to_string(cats + 1);
  // Series 0 reads column B, series 1 column C, matching the worksheet that sheetXml writes.
  for (size_t i = 0; i < c.seriesNames.size(); ++i) {
    const std::string col = column(i + 1);
    // The series name is cached from its header cell, for example Sheet1!$B$1 for the first
    // series.
    s += "<c:ser><c:idx" + attr("val", static_cast<long long>(i)) + "/><c:order" +
         attr("val", static_cast<long long>(i)) + "/><c:tx>" + strCache("Sheet1!$" + col + "$1", {c.seriesNames[i]}) +
         "</c:tx>";
    // Theme accents cycle 1 to 6, so a seventh series (i = 6) takes accent1 again.
    s += "<c:spPr><a:solidFill><a:schemeClr val=\"accent" + std::to_string(i % 6 + 1) +
         "\"/></a:solidFill></c:spPr><c:invertIfNegative val=\"0\"/>";
    // Every series shares the same category cells in column A.
    s += "<c:cat>" + strCache("Sheet1!$A$2:$A$" + lastRow, c.categories) + "</c:cat>";
    // Value range in the series' own column, for example Sheet1!$C$2:$C$5 for the second series
    // with 4 categories.
    s += "<c:val><c:numRef><c:f>Sheet1!$" + col + "$2:$" + col + "$" + lastRow +
         "</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount" +
         attr("val", static_cast<long long>(cats)) + "/>";
    // Writes at most one point per category, so values past the last category are dropped, and a
    // series with fewer values leaves its later points out; dispBlanksAs gap below shows those as
    // gaps.
    for (size_t k = 0; k < cats && k < c.values[i].size(); ++k)
      s += "<c:pt" + attr("idx", static_cast<long long>(k)) + "><c:v>" + number(c.values[i][k]) + "</c:v></c:pt>";
    s += "</c:numCache></c:numRef></c:val></c:ser>";
  }
  // The two axId values have to match the axId of catAx and valAx below, and each axis names the
  // other in crossAx.
  s += "<c:gapWidth val=\"219\"/><c:overlap val=\"-27\"/><c:axId val=\"508193584\"/><c:axId val=\"508195224\"/>"
       "</c:barChart>";
  s += "<c:catAx><c:axId val=\"508193584\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>"
       "<c:delete val=\"0\"/><c:axPos val=\"b\"/><c:numFmt formatCode=\"General\" sourceLinked=\"1\"/>"
       "<c:majorTickMark val=\"none\"/><c:minorTickMark val=\"none\"/><c:tickLblPos val=\"nextTo\"/>"
       "<c:crossAx val=\"508195224\"/><c:crosses val=\"autoZero\"/><c:auto val=\"1\"/><c:lblAlgn val=\"ctr\"/>"
       "<c:lblOffset val=\"100\"/><c:noMultiLvlLbl val=\"0\"/></c:catAx>";
  s += "<c:valAx><c:axId val=\"508195224\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>"
       "<c:delete val=\"0\"/><c:axPos val=\"l\"/><c:majorGridlines/><c:numFmt formatCode=\"General\" "
       "sourceLinked=\"1\"/><c:majorTickMark val=\"none\"/><c:minorTickMark val=\"none\"/>"
       "<c:tickLblPos val=\"nextTo\"/><c:crossAx val=\"508193584\"/><c:crosses val=\"autoZero\"/>"
       "<c:crossBetween val=\"between\"/></c:valAx>";
  // The legend sits under the plot area.
  s += "</c:plotArea><c:legend><c:legendPos val=\"b\"/><c:overlay val=\"0\"/></c:legend>"
       "<c:plotVisOnly val=\"1\"/><c:dispBlanksAs val=\"gap\"/></c:chart>";
  // Default text size for axis labels and legend.
  s += "<c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr sz=\"1400\"/></a:pPr><a:endParaRPr lang=\"en-US\"/>"
       "</a:p></c:txPr>";
  // Points at the embedded workbook through relationship rId1 of the chart's own relationships
  // part; autoUpdate 0 keeps the cached values as they are.
  s += "<c:externalData r:id=\"rId1\"><c:autoUpdate val=\"0\"/></c:externalData></c:chartSpace>";
  return s;
}

// Inline string cells keep the text inside the sheet, so the package needs no shared strings part,
// and [Content_Types].xml lists none.
std::string cell(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + xmlEscape(text) + "</t></is></c>";
}

// Worksheet with the same grid the chart's formulas refer to; A1 stays empty above the category
// column.
std::string sheetXml(const Chart& c) {
  std::string s = kXmlDecl;
  s += std::string("<worksheet xmlns=\"") + kNsS + "\"><sheetData><row r=\"1\">";
  for (size_t i = 0; i < c.seriesNames.size(); ++i) s += cell(column(i + 1) + "1", c.seriesNames[i]);
  s += "</row>";
  for (size_t k = 0; k < c.categories.size(); ++k) {
    const std::string r = std::to_string(k + 2);
    s += "<row r=\"" + r + "\">" + cell("A" + r, c.categories[k]);
    for (size_t i = 0; i < c.seriesNames.size(); ++i)
      if (k < c.values[i].size()) s += "<c r=\"" + column(i + 1) + r + "\"><v>" + number(c.values[i][k]) + "</v></c>";
    s += "</row>";
  }
  return s + "</sheetData></worksheet>";
}

}  // namespace

// Writes the archive into a libzip memory source and copies its bytes out after closing; each
// failure frees what has been created so far and throws std::runtime_error.
std::string chartWorkbook(const Chart& chart) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!mem) throw std::runtime_error("cannot create an in-memory workbook");
  // ZIP_TRUNCATE starts an empty archive in the new buffer.
  zip_t* za = zip_open_from_source(mem, ZIP_TRUNCATE, &error);
  // The archive did not take over the source, so it is freed here.
  if (!za) {
    zip_source_free(mem);
    throw std::runtime_error("cannot open an in-memory workbook");
  }
  // Keep the buffer alive past zip_close so its bytes can be read back.
  zip_source_keep(mem);
  // Set false by any failed add; the archive is then discarded instead of closed.
  bool ok = true;
  auto add = [&](const char* name, const std::string& text) {
    // libzip owns the copy and frees it when the archive is closed.
    void* copy = std::malloc(text.size());
    // freep set to 1 hands the copy to libzip; when malloc returns null no source is made and the
    // entry counts as failed.
    zip_source_t* s = copy ? zip_source_buffer(za, copy, text.size(), 1) : nullptr;
    if (copy && text.size()) std::memcpy(copy, text.data(), text.size());
    // Frees the copy only when no source took ownership of it.
    if (!s) std::free(copy);
    const zip_int64_t idx = s ? zip_file_add(za, name, s, ZIP_FL_ENC_UTF_8) : -1;
    // A failed zip_file_add leaves the source with the caller, so it is freed here.
    if (idx < 0) {
      if (s) zip_source_free(s);
      ok = false;
      return;
    }
    // Every entry gets the same DOS timestamp from ZipPackage, so entry times do not depend on the
    // clock.
    zip_file_set_dostime(za, zip_uint64_t(idx), ZipPackage::kFixedDosTime, ZipPackage::kFixedDosDate, 0);
  };
  const std::string ns = std::string(" xmlns=\"") + kNsS + "\"";
  // Default types cover .rels and plain .xml; overrides give the workbook, sheet and styles parts
  // their spreadsheet types.
  add("[Content_Types].xml",
      std::string(kXmlDecl) +
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/xl/workbook.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
          "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
          "<Override PartName=\"/xl/styles.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
          "</Types>");
  // Package root relationship pointing at the workbook part.
  Relationships root;
  root.add(reltype::kOfficeDocument, "xl/workbook.xml");
  add("_rels/.rels", root.xml());
  // The sheet's r:id must match the id that wb gives to the worksheet relationship.
  add("xl/workbook.xml", std::string(kXmlDecl) + "<workbook" + ns + " xmlns:r=\"" + kNsR +
                             "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  Relationships wb;
  wb.add("http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet", "worksheets/sheet1.xml");
  wb.add("http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles", "styles.xml");
  add("xl/_rels/workbook.xml.rels", wb.xml());
  // Worksheet cells that the chart's Sheet1! formulas read.
  add("xl/worksheets/sheet1.xml", sheetXml(chart));
  // Minimal style sheet with one font, the two fills every workbook starts with, one border and
  // one cell format, which the cells use by default.
  add("xl/styles.xml",
      std::string(kXmlDecl) + "<styleSheet" + ns +
          "><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
          "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
          "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/>"
          "<diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
          "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
          "borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
          "builtinId=\"0\"/></cellStyles></styleSheet>");
  // zip_close runs only when every entry was added; zip_discard then frees the archive, and
  // zip_source_free drops the reference taken by zip_source_keep.
  if (!ok || zip_close(za) != 0) {
    zip_discard(za);
    zip_source_free(mem);
    throw std::runtime_error("cannot finish an in-memory workbook");
  }
  std::string bytes;
  zip_stat_t st;
  // The closed archive now lives in mem; its size comes from zip_source_stat before the bytes are
  // read.
  if (zip_source_stat(mem, &st) == 0 && zip_source_open(mem) == 0) {
    bytes.resize(st.size);
    const zip_int64_t got = zip_source_read(mem, bytes.data(), st.size);
    zip_source_close(mem);
    // A short or failed read clears the bytes, so the check below throws instead of returning a
    // partial file.
    if (got < 0 || zip_uint64_t(got) != st.size) bytes.clear();
  }
  // Drops the reference kept since zip_source_keep; the bytes live on in the returned string.
  zip_source_free(mem);
  if (bytes.empty()) throw std::runtime_error("cannot read back an in-memory workbook");
  return bytes;
}

// Each call numbers its parts from count_, so the first chart writes chart1.xml and
// Microsoft_Excel_Worksheet1.xlsx, the second uses 2.
std::string ChartSink::add(const Chart& chart, Relationships& slideRels) {
  // Throws before anything is written: the series count must be 1 to 25, fitting columns B to Z,
  // and values needs exactly one list per series.
  if (chart.seriesNames.empty() || chart.seriesNames.size() > 25 || chart.values.size() != chart.seriesNames.size())
    throw std::runtime_error("a chart needs 1 to 25 series, each with its values");
  // The xlsx default content type is added once, on the first chart, and covers every later
  // embedded workbook.
  if (count_ == 0) pkg_.addDefault("xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  const std::string k = std::to_string(++count_);
  const std::string workbook = "Microsoft_Excel_Worksheet" + k + ".xlsx";
  // The empty content type relies on the xlsx default added above.
  pkg_.addBytes("ppt/embeddings/" + workbook, chartWorkbook(chart), {});
  pkg_.addXml("ppt/charts/chart" + k + ".xml", chartXml(chart),
              "application/vnd.openxmlformats-officedocument.drawingml.chart+xml");
  Relationships rels;
  // Paths are relative to ppt/charts, where the chart part sits.
  rels.add(reltype::kPackage, "../embeddings/" + workbook);
  pkg_.addXml("ppt/charts/_rels/chart" + k + ".xml.rels", rels.xml());
  // Slide relationship to this chart; its id goes back to the caller for the slide's graphic
  // frame.
  return slideRels.add(reltype::kChart, "../charts/chart" + k + ".xml");
}

}  // namespace orvanta::deckgen
