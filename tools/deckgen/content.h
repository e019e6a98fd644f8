#pragma once
// The decks deckgen makes: random-but-repeatable benchmark decks, and the
// hand-written sample decks shipped with the program.

#include <cstdint>
#include <string>
#include <vector>

#include "deck.h"

namespace orvanta::deckgen {

struct BenchmarkOptions {
  int slides = 200;
  int pictures = 28;
  int layouts = 6;
  std::uint32_t seed = 1;
};

Deck benchmarkDeck(const BenchmarkOptions& options);

struct NamedDeck {
  std::string fileName;
  Deck deck;
};

std::vector<NamedDeck> sampleDecks();

}  // namespace orvanta::deckgen
