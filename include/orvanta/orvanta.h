#pragma once
// Orvanta as a library: plan a deck's cut, cut it into a folder or into
// memory, follow its progress, cancel it, and read its failures as values.
// Every call stands alone: cuts may run at once on several threads, and a
// cancelled cut leaves nothing that the next one meets.
//
//   #include <orvanta/orvanta.h>
//   orvanta::api::CutOptions options;
//   options.request = orvanta::api::Request::Every(10);
//   orvanta::api::CutResult r = orvanta::api::cut("Deck.pptx", "out", options);
//   for (const auto& piece : r.pieces) std::cout << piece.path << "\n";
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "orvanta/cancel.h"
#include "orvanta/cut.h"
#include "orvanta/failure.h"
#include "orvanta/failure_kind.h"
#include "orvanta/plan.h"
#include "orvanta/run.h"
#include "orvanta/signals.h"

namespace orvanta::api {

// "1.00"
ORVANTA_API const char* version();

}  // namespace orvanta::api
