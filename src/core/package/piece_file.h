#pragma once
// Writing a piece's zip so that it is there whole or not at all: the archive
// goes into a temporary file beside the final one, which is flushed to disk,
// renamed over the final name and its folder flushed. Until then only the
// temporary name exists, and only as long as the write lasts: a failure, a
// discarded archive or a terminating signal (see RemoveUnfinishedPieces)
// removes it.
//
// Temporary names start with a dot and carry ".orvanta-tmp-", so that a
// leftover after a hard kill is neither shown nor taken for a piece:
// ".Deck-0066.pptx.orvanta-tmp-k3Zq9aPx7Bq2", or ".orvanta-tmp-k3Zq9aPx7Bq2"
// alone where the longer name would not fit the folder's name limit. The
// last four letters follow from the rest, so that a later cut's sweep of
// leftovers can tell ours from a user's file that looks alike; and the file
// is locked before it has its name, so that it takes only those whose
// writer is gone.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "opc_package.h"

namespace orvanta {

namespace zipfile {
class ZipWriter;
}

class PieceFile;

// A new zip archive that will become the file `path`. Failures throw Failure
// whose text names the file and says in plain words what went wrong; those
// that no later piece could escape (the folder is gone, unwritable or full)
// throw DeckFatal.
class OutputArchive {
 public:
  explicit OutputArchive(const std::string& path);
  ~OutputArchive();
  OutputArchive(const OutputArchive&) = delete;
  OutputArchive& operator=(const OutputArchive&) = delete;

  // Parts added from buffers carry this time, not the moment of writing:
  // the same source cut the same way gives the same bytes.
  void setWrittenPartsTime(std::int64_t unixTime);
  // Deflates the part and writes it.
  void addBuffer(const std::string& entry, std::string bytes);
  // The entry's bytes as the source stores them, with the checksum, sizes
  // and date the source's directory gives: a stored picture stays stored and
  // a deflated part is not inflated and deflated again. Neither is checked
  // again on the way: the source's package checks each part a piece takes
  // over once per cut.
  void addCompressedCopy(const std::string& entry, const opc::PartInfo& part, int sourceFd);
  // Writes the archive's directory and puts it in place under its final name.
  void commit();

 private:
  void add(const std::string& entry);
  void checkWritten(bool ok);
  [[noreturn]] void fail(const std::string& what);

  std::string path_;
  std::unique_ptr<PieceFile> file_;
  std::unique_ptr<zipfile::ZipWriter> zip_;
  opc::FoldedSet entries_;
  std::uint16_t partsDate_ = 0, partsTime_ = 0;
};

// Puts a copy of the finished file `from` in place as `to` by the rules
// above (a dot-named temporary file, flushed when it replaces a file;
// a folder or named pipe under the name is reported and left alone).
// Throws as OutputArchive does.
void PlaceFinishedFile(const std::string& from, const std::string& to);

// Removes the temporary files being written at this moment. Safe in a
// signal handler: it reads only fixed buffers and calls only unlink.
void RemoveUnfinishedPieces() noexcept;

}  // namespace orvanta
