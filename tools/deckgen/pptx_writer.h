#pragma once
// Writes a Deck as a PowerPoint package.

#include <string>

#include "deck.h"

namespace orvanta::deckgen {

struct WriteStats {
  int slides = 0;
  int notes = 0;
  int mediaFiles = 0;
  int charts = 0;
};

// Throws PackageError (zip_package.h) or std::runtime_error. libzip writes
// the archive only when it is complete, so a failure leaves no half-written
// deck at `path`.
WriteStats writeDeck(const Deck& deck, const std::string& path);

}  // namespace orvanta::deckgen
