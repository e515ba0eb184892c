#pragma once
// Turns the bytes a terminal sends into key codes (keys.h), by the grammar
// of the escape sequences rather than by a terminal database:
//   CSI  ESC [ params final       (xterm, tmux/screen, Linux console, rxvt)
//   SS3  ESC O [params] final     (F1-F4, arrows in application mode)
//   ESC [ [ A..E                  (Linux console F1-F5)
//   ESC x                         (Alt with a letter or digit)
//   a lone ESC                    (Esc, once no byte follows in time)
// UTF-8 letters become their CP852 byte; DEL and BS are Backspace.
// A sequence it does not know is consumed whole and dropped.
#include <string>
#include <string_view>
#include <vector>

namespace velt::console {

class KeyDecoder {
 public:
  // Consumes bytes; returns the keys completed by them. An incomplete
  // sequence at the end is kept for the next call.
  std::vector<int> feed(std::string_view bytes);
  // True while an incomplete sequence waits for more bytes.
  bool pending() const { return !buf_.empty(); }
  // No byte came in time: a lone ESC is Esc, other unfinished input is
  // dropped.
  std::vector<int> timeout();

 private:
  std::string buf_;
};

}  // namespace velt::console
