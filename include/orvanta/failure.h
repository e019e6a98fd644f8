#pragma once
// Failures as values: what a cut could not do, and the exception that the
// calls which either work or not (planning, cutting into memory) throw.
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <stdexcept>
#include <string>
#include <utility>

#include "orvanta/export.h"
#include "orvanta/failure_kind.h"

namespace orvanta::api {

using orvanta::FailureKind;
using orvanta::FailureKindName;

struct Failure {
  std::string deck;  // the source's file name
  // The cutter's step that met it ("at line 216" in the window's message);
  // 0 for a failure outside the cutter's steps (planning, reading bytes).
  int step = 0;
  FailureKind kind = FailureKind::Other;
  std::string message;  // what went wrong, in a sentence, without the deck's name
  // The window's "Application Error" text for it, line breaks included.
  std::string text;
};

// Thrown by plan(), and by a cut that cannot even begin; what() is
// "<deck>: <message>".
class ORVANTA_API Error : public std::runtime_error {
 public:
  explicit Error(Failure failure)
      : std::runtime_error(failure.deck.empty() ? failure.message : failure.deck + ": " + failure.message),
        failure_(std::move(failure)) {}
  const Failure& failure() const noexcept { return failure_; }
  FailureKind kind() const noexcept { return failure_.kind; }

 private:
  Failure failure_;
};

}  // namespace orvanta::api
