#pragma once
// PowerPoint 97-2003 and OpenDocument decks: our engine reads and writes
// Office Open XML only, so such a deck is converted by LibreOffice into the
// cut's private folder, cut there, and its pieces converted back in one
// LibreOffice run, each then put in place under its final name.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace orvanta {

// The format of the pieces of a deck that LibreOffice converts: the
// source's own (Deck.ppt gives Deck-0001.ppt) or Office Open XML (Deck.ppt
// gives Deck-0001.pptx, without the way back through LibreOffice).
enum class PieceFormat { Same, OfficeOpenXml };

// What a file is, told by its content, never by its name. Other covers the
// Office Open XML packages and everything that our engine itself describes
// when it refuses it.
enum class SourceKind {
  Other,
  PowerPoint97,
  PowerPoint97Encrypted,
  OpenDocument,
  OpenDocumentTemplate,
  OpenDocumentEncrypted,
};
SourceKind RecogniseSource(const std::string& path);

// One cut's conversions. Each call may throw Failure, whose text says what
// went wrong in words for the user.
class OfficeRoundTrip {
 public:
  explicit OfficeRoundTrip(PieceFormat format) : format_(format) {}
  ~OfficeRoundTrip();
  OfficeRoundTrip(const OfficeRoundTrip&) = delete;
  OfficeRoundTrip& operator=(const OfficeRoundTrip&) = delete;

  // The file that our engine is to open for `sourcePath`: the file itself,
  // or its conversion to Office Open XML.
  std::string openable(const std::string& sourcePath);
  // The final name of a piece that the cutter would name `outputPath`: a
  // piece kept in Office Open XML gets that format's extension, and a piece
  // of a deck whose name does not tell its format gets the format's usual
  // extension.
  std::string pieceName(const std::string& outputPath) const;
  // Where the engine saves that piece: the final name itself, or a file in
  // the private folder that finish() converts and puts in place.
  std::string saveTarget(const std::string& piecePath);
  // True when pieces come out only in finish().
  bool deferred() const;

  struct Outcome {
    std::vector<std::string> saved;     // final paths, in piece order
    std::vector<std::string> failures;  // one text per piece not put in place
  };
  // Converts every piece saved so far in one LibreOffice run and moves each
  // into place.
  Outcome finish();

  // How long LibreOffice may take for files of this many bytes in all.
  static std::chrono::milliseconds timeLimitFor(std::uintmax_t bytes);

 private:
  const std::string& folder();
  std::string sub(const std::string& name);

  struct Pending {
    std::string saved;      // the piece as our engine wrote it
    std::string converted;  // where LibreOffice writes its conversion
    std::string final;      // the user's file
  };
  PieceFormat format_;
  SourceKind kind_ = SourceKind::Other;
  std::string sourceExtension_;  // folded, without the dot
  std::string soffice_;
  std::string folder_;
  std::vector<Pending> pending_;
};

}  // namespace orvanta
