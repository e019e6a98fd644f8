#pragma once
// The Python script through which LibreOffice writes the pieces of a
// 97-2003 or OpenDocument deck from the document it loaded, in the deck's
// own format: what LibreOffice's own re-save keeps, a piece keeps.

namespace orvanta {

// Run as: python3 SCRIPT SOFFICE PROFILE_URL PIPE_NAME SOURCE CONVERTED_PPTX
// It starts LibreOffice itself (so that the whole tree shares one process
// group) and has LibreOffice's Python loader load the same file into it, so
// that the work on the document runs inside LibreOffice, not across its
// pipe. That part opens SOURCE without updating links or running macros, leaves out
// every linked picture (with a "warning" line), writes the Office Open XML
// conversion for our engine and says "opened<TAB>SLIDES". Then it reads
// lines until its input ends:
//   link<TAB>SLIDE<TAB>FILE   a jump to SLIDE opens the sibling piece FILE
//   piece<TAB>N<TAB>OUT<TAB>FILTER<TAB>SLIDES   (SLIDES: "1,2,3")
// and answers each piece with "saved<TAB>N" or "failed<TAB>N<TAB>WHY".
// Anything that ends it early is one line "error<TAB>WHY".
extern const char kOfficeScript[];

}  // namespace orvanta
