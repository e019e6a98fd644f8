#pragma once
// What kind of failure stopped a step of a cut: a short closed list, shared
// by the library's failure values, the Python module's exceptions and
// orvanta-split --json. The names are stable: scripts match on them.
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <optional>
#include <string_view>

namespace orvanta {

enum class FailureKind {
  NotAPresentation,  // a file of another kind (a folder, a Word document, an empty file)
  Damaged,           // a presentation whose package or XML is broken
  Encrypted,         // password-protected
  MissingFile,       // the source does not exist
  CannotRead,        // the source exists but cannot be read
  CannotWrite,       // a piece cannot be written (folder gone, full, read-only)
  NameCollision,     // a piece would replace a file the run wrote or lists, or something is in its way
  Stopped,           // the cut was cancelled
  OutOfMemory,
  NeedsLibreOffice,  // a 97-2003 or OpenDocument deck without LibreOffice Impress installed
  ConversionFailed,  // LibreOffice could not convert the deck or its pieces
  Other,
};

inline constexpr FailureKind kFailureKinds[] = {
    FailureKind::NotAPresentation, FailureKind::Damaged,          FailureKind::Encrypted,
    FailureKind::MissingFile,      FailureKind::CannotRead,       FailureKind::CannotWrite,
    FailureKind::NameCollision,    FailureKind::Stopped,          FailureKind::OutOfMemory,
    FailureKind::NeedsLibreOffice, FailureKind::ConversionFailed, FailureKind::Other,
};

// "not-a-presentation", "damaged", ...: the kind's name in --json and Python.
constexpr std::string_view FailureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::NotAPresentation:
      return "not-a-presentation";
    case FailureKind::Damaged:
      return "damaged";
    case FailureKind::Encrypted:
      return "encrypted";
    case FailureKind::MissingFile:
      return "missing-file";
    case FailureKind::CannotRead:
      return "cannot-read";
    case FailureKind::CannotWrite:
      return "cannot-write";
    case FailureKind::NameCollision:
      return "name-collision";
    case FailureKind::Stopped:
      return "stopped";
    case FailureKind::OutOfMemory:
      return "out-of-memory";
    case FailureKind::NeedsLibreOffice:
      return "needs-libreoffice";
    case FailureKind::ConversionFailed:
      return "conversion-failed";
    case FailureKind::Other:
      return "other";
  }
  return "other";
}

constexpr std::optional<FailureKind> FailureKindFromName(std::string_view name) {
  for (FailureKind kind : kFailureKinds) {
    if (FailureKindName(kind) == name) return kind;
  }
  return std::nullopt;
}

}  // namespace orvanta
