#pragma once
// PowerPoint 97-2003 and OpenDocument decks: our engine reads and writes
// Office Open XML only, so such a deck is converted by LibreOffice into the
// cut's private folder, cut there, and its pieces converted back in one
// LibreOffice run, each then put in place under its final name.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "error_trap.h"

namespace orvanta {

class Failure;

class OfficeSession;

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
  // Once `cancel` is set, LibreOffice at work for this cut is ended and the
  // call waiting for it fails.
  explicit OfficeRoundTrip(PieceFormat format, const std::atomic<bool>* cancel = nullptr);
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
  // The slides (from 1) of the piece to be put in place as `finalPath`, as
  // the cut plan says; told for every piece before the first is saved.
  void planPiece(const std::string& finalPath, const std::vector<std::int32_t>& slides);
  // What the deck loses on the way through LibreOffice (linked pictures),
  // one line each, not naming the deck; each is given once.
  std::vector<std::string> takeWarnings();

  struct Outcome {
    std::vector<std::string> saved;  // final paths, in piece order
    std::vector<Failure> failures;   // one per piece not put in place, with its kind
    // The last failure leaves nothing more to do for the deck (the output
    // folder is gone, unwritable or full); no piece was tried after it.
    bool ended = false;
  };
  // Has LibreOffice write every piece saved so far and puts each in place;
  // `placed` hears of each as soon as it is (progress for a window while
  // LibreOffice is still at the next).
  Outcome finish(const std::function<void(const std::string& finalPath)>& placed = {});

  // How long LibreOffice may take for files of this many bytes in all.
  static std::chrono::milliseconds timeLimitFor(std::uintmax_t bytes);

 private:
  const std::string& folder();
  std::string sub(const std::string& name);
  void requireOffice();
  Failure cannotConvert(const std::string& said) const;
  std::string openThroughSession(const std::string& sourcePath);
  std::string openThroughConversion(const std::string& sourcePath);
  Outcome finishThroughSession(const std::function<void(const std::string&)>& placed);
  Outcome finishThroughConversion(const std::function<void(const std::string&)>& placed);

  struct Pending {
    std::string saved;      // the piece as our engine wrote it
    std::string converted;  // where LibreOffice writes its conversion
    std::string final;      // the user's file
    std::vector<std::int32_t> slides;
  };
  PieceFormat format_;
  const std::atomic<bool>* cancel_ = nullptr;
  SourceKind kind_ = SourceKind::Other;
  std::string sourceExtension_;  // folded, without the dot
  std::string soffice_;
  std::string folder_;
  std::vector<Pending> pending_;
  std::map<std::string, std::vector<std::int32_t>> planned_;  // final path -> slides
  std::map<std::int32_t, std::string> homes_;                 // slide -> first piece holding it
  std::vector<std::string> warnings_;
  std::unique_ptr<OfficeSession> session_;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace orvanta
