#include "ui/colors.h"

#include "platform/console/console.h"

namespace velt::ui {

console::Attr first_pair(std::string_view spec) {
  return console::parse_pair(spec.substr(0, spec.find(',')));
}

console::Attr nth_pair(std::string_view spec, int n, console::Attr fallback) {
  auto pairs = console::parse_color(spec);
  if (n < 1 || n > static_cast<int>(pairs.size())) return fallback;
  return pairs[n - 1];
}

int pair_count() {
  return static_cast<int>(console::parse_color(console::con().color()).size());
}

console::Attr pair_or(int n, int fallback_pair) {
  auto& c = console::con();
  return pair_count() >= n ? c.pair(n) : c.pair(fallback_pair);
}

}  // namespace velt::ui
