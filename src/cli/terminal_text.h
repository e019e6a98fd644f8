#pragma once
// Text that names files, made safe to print: a file name may hold a
// newline, a tab or an escape sequence that would move the cursor, recolour
// the terminal or forge a line of output.

#include <string>
#include <string_view>

namespace orvanta::cli {

// `text` with every control character written as a C escape ("\n", "\t",
// "\x1b"), C1 controls as "\u0085" and the like, and bytes that are not
// UTF-8 as "\xff"; everything else, other scripts included, as it is.
// With `keepLineBreaks` the "\n" between lines stays a line break.
std::string Printable(std::string_view text, bool keepLineBreaks = false);

}  // namespace orvanta::cli
