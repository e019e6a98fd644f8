#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later
// The library exports only what these headers declare.
#if defined(ORVANTA_BUILDING_LIBRARY)
#define ORVANTA_API __attribute__((visibility("default")))
#else
#define ORVANTA_API
#endif
