#pragma once
// Small colour helpers shared by the toolkit's components.
#include <string_view>

#include "platform/console/color.h"

namespace velt::ui {

// The first pair of a colour string ("W+/R" or "W+/B+,B+/B+").
console::Attr first_pair(std::string_view spec);
// Pair n (1-based) of a colour string; `fallback` when the string has fewer.
console::Attr nth_pair(std::string_view spec, int n, console::Attr fallback);
// How many pairs the console's colour string holds now.
int pair_count();
// Pair n of the console's colours, or `fallback_pair` when n is not set.
console::Attr pair_or(int n, int fallback_pair);

}  // namespace velt::ui
