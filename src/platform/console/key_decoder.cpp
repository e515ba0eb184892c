#include "platform/console/key_decoder.h"

#include "platform/console/cp852.h"
#include "platform/console/keys.h"

namespace velt::console {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr std::size_t kMaxSequence = 32;  // longer "sequences" are garbage

// Keys that come with modifiers in escape sequences.
enum class Named { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kF };

struct Mods {
  bool shift = false, alt = false, ctrl = false;
};

// Modifier parameter of xterm-style sequences: 1 + (shift | alt<<1 | ctrl<<2 | meta<<3).
Mods mods_from_param(int m) {
  Mods mods;
  if (m < 2) return mods;
  int bits = m - 1;
  mods.shift = bits & 1;
  mods.alt = (bits & 2) || (bits & 8);
  mods.ctrl = bits & 4;
  return mods;
}

int named_key(Named k, Mods m, int f = 0) {
  struct Codes {
    int plain, ctrl, alt;
  };
  static constexpr Codes kCodes[] = {
      {kKeyUp, kKeyCtrlUp, kKeyAltUp},       {kKeyDown, kKeyCtrlDown, kKeyAltDown},
      {kKeyLeft, kKeyCtrlLeft, kKeyAltLeft}, {kKeyRight, kKeyCtrlRight, kKeyAltRight},
      {kKeyHome, kKeyCtrlHome, kKeyAltHome}, {kKeyEnd, kKeyCtrlEnd, kKeyAltEnd},
      {kKeyPgUp, kKeyCtrlPgUp, kKeyAltPgUp}, {kKeyPgDn, kKeyCtrlPgDn, kKeyAltPgDn},
      {kKeyIns, kKeyCtrlIns, kKeyAltIns},    {kKeyDel, kKeyCtrlDel, kKeyAltDel},
  };
  if (k == Named::kF) {
    if (f < 1 || f > 12) return 0;
    if (m.alt) return key_alt_f(f);
    if (m.ctrl) return key_ctrl_f(f);
    if (m.shift) return key_shift_f(f);
    return key_f(f);
  }
  const Codes& c = kCodes[static_cast<int>(k)];
  return m.alt ? c.alt : m.ctrl ? c.ctrl : c.plain;
}

// A key given by its character code with modifiers (CSI u, modifyOtherKeys).
int char_key(int code, Mods m) {
  switch (code) {
    case 9:
      return m.shift ? kKeyShiftTab : m.ctrl ? kKeyCtrlTab : kKeyTab;
    case 13:
      return m.alt ? kKeyAltEnter : kKeyEnter;
    case 27:
      return kKeyEsc;
    case 8:
    case 127:
      return m.alt ? kKeyAltBackspace : kKeyBackspace;
  }
  if (code < 32 || code > 126) return 0;
  if (m.alt) return key_alt(static_cast<char>(code));
  if (m.ctrl) {
    if (code >= 'a' && code <= 'z') return code - 'a' + 1;
    if (code >= '@' && code <= '_') return code - '@';
    return 0;
  }
  return code;
}

// ESC [ n ~ and the rxvt forms ESC [ n ^ / $ / @.
int tilde_key(int n, Mods m) {
  switch (n) {
    case 1:
    case 7:
      return named_key(Named::kHome, m);
    case 2:
      return named_key(Named::kIns, m);
    case 3:
      return named_key(Named::kDel, m);
    case 4:
    case 8:
      return named_key(Named::kEnd, m);
    case 5:
      return named_key(Named::kPgUp, m);
    case 6:
      return named_key(Named::kPgDn, m);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return named_key(Named::kF, m, n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return named_key(Named::kF, m, n - 11);
    case 23:
    case 24:
      return named_key(Named::kF, m, n - 12);
  }
  // F13-F20 of the Linux console and rxvt are Shift-F3..Shift-F10.
  static constexpr int kShifted[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 8; ++i)
    if (kShifted[i] == n) return key_shift_f(i + 3);
  return 0;
}

int letter_key(char final, Mods m) {
  switch (final) {
    case 'A':
      return named_key(Named::kUp, m);
    case 'B':
      return named_key(Named::kDown, m);
    case 'C':
      return named_key(Named::kRight, m);
    case 'D':
      return named_key(Named::kLeft, m);
    case 'H':
      return named_key(Named::kHome, m);
    case 'F':
      return named_key(Named::kEnd, m);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return named_key(Named::kF, m, final - 'P' + 1);
  }
  return 0;
}

std::vector<int> parse_params(std::string_view p, bool& ok) {
  std::vector<int> out{0};
  bool digits = false;
  ok = true;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      if (out.back() < 100000) out.back() = out.back() * 10 + (c - '0');
      digits = true;
    } else if (c == ';') {
      out.push_back(0);
    } else {
      ok = false;  // private markers, sub-parameters: not a key
    }
  }
  if (!digits && out.size() == 1) out.clear();
  return out;
}

int param(const std::vector<int>& p, std::size_t i, int dflt) {
  return i < p.size() && p[i] != 0 ? p[i] : dflt;
}

int csi_key(std::string_view params, char final) {
  bool ok;
  auto p = parse_params(params, ok);
  if (!ok) return 0;
  Mods m = mods_from_param(param(p, 1, 1));
  switch (final) {
    case '~':
      if (param(p, 0, 0) == 27) return char_key(param(p, 2, 0), m);  // modifyOtherKeys
      return tilde_key(param(p, 0, 0), m);
    case '^':
      return tilde_key(param(p, 0, 0), Mods{false, false, true});
    case '$':
      return tilde_key(param(p, 0, 0), Mods{true, false, false});
    case '@':
      return tilde_key(param(p, 0, 0), Mods{true, false, true});
    case 'Z':
      return kKeyShiftTab;
    case 'u':
      return char_key(param(p, 0, 0), m);
    case 'a':
      return named_key(Named::kUp, {});  // rxvt Shift-arrows
    case 'b':
      return named_key(Named::kDown, {});
    case 'c':
      return named_key(Named::kRight, {});
    case 'd':
      return named_key(Named::kLeft, {});
  }
  return letter_key(final, m);
}

int ss3_key(std::string_view params, char final) {
  bool ok;
  auto p = parse_params(params, ok);
  if (!ok) return 0;
  Mods m = mods_from_param(p.size() >= 2 ? param(p, 1, 1) : param(p, 0, 1));
  switch (final) {
    case 'a':
      return kKeyCtrlUp;  // rxvt Ctrl-arrows
    case 'b':
      return kKeyCtrlDown;
    case 'c':
      return kKeyCtrlRight;
    case 'd':
      return kKeyCtrlLeft;
    case 'M':
      return kKeyEnter;  // keypad in application mode
    case 'X':
      return '=';
  }
  if (final >= 'j' && final <= 'y') return "*+,-./0123456789"[final - 'j'];
  return letter_key(final, m);
}

std::size_t utf8_length(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

struct Step {
  std::size_t used = 0;  // 0: incomplete, wait for more bytes
  int key = 0;           // 0: nothing to report (dropped)
};

// UTF-8 character at the start of s.
Step utf8_key(std::string_view s) {
  std::size_t n = utf8_length(static_cast<unsigned char>(s[0]));
  if (n == 0) return {1, 0};
  if (s.size() < n) {
    for (std::size_t k = 1; k < s.size(); ++k)
      if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return {k, 0};
    return {0, 0};
  }
  char32_t cp = static_cast<unsigned char>(s[0]) & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    unsigned char d = s[k];
    if ((d & 0xC0) != 0x80) return {k, 0};
    cp = (cp << 6) | (d & 0x3F);
  }
  if (cp < 0x80) return {n, 0};
  return {n, cp852::from_unicode(cp, 0)};
}

// Parameters and final byte of a CSI or SS3 body starting at s[from].
Step sequence(std::string_view s, std::size_t from, bool csi) {
  std::size_t j = from;
  while (j < s.size()) {
    unsigned char c = s[j];
    if (j >= kMaxSequence) return {j, 0};
    if (c >= 0x30 && c <= 0x3F) {
      ++j;
      continue;
    }
    std::string_view params = s.substr(from, j - from);
    if (csi && c == '$' && !params.empty()) return {j + 1, csi_key(params, '$')};
    if (c >= 0x20 && c <= 0x2F) {  // intermediates: no key of ours has them
      while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 &&
             static_cast<unsigned char>(s[j]) <= 0x2F)
        ++j;
      if (j == s.size()) return {0, 0};
      unsigned char f = s[j];
      return {f >= 0x40 && f <= 0x7E ? j + 1 : j, 0};
    }
    if (c >= 0x40 && c <= 0x7E)
      return {j + 1, csi ? csi_key(params, static_cast<char>(c)) : ss3_key(params, c)};
    return {j, 0};  // broken off by a control byte: drop what came so far
  }
  return {0, 0};
}

Step escape(std::string_view s) {
  if (s.size() < 2) return {0, 0};
  unsigned char c = s[1];
  if (c == '[') {
    if (s.size() < 3) return {0, 0};
    if (s[2] == '[') {  // Linux console F1-F5
      if (s.size() < 4) return {0, 0};
      char f = s[3];
      return {4, f >= 'A' && f <= 'E' ? key_f(f - 'A' + 1) : 0};
    }
    return sequence(s, 2, true);
  }
  if (c == 'O') {
    if (s.size() < 3) return {0, 0};
    return sequence(s, 2, false);
  }
  if (c == kEsc) return {1, kKeyEsc};
  if (c == 0x7F || c == 0x08) return {2, kKeyAltBackspace};
  if (c == '\r') return {2, kKeyAltEnter};
  if (c >= 0x80) {
    Step u = utf8_key(s.substr(1));
    return {u.used ? u.used + 1 : 0, 0};
  }
  if (c < 0x20) return {2, 0};
  return {2, key_alt(static_cast<char>(c))};
}

Step decode(std::string_view s) {
  unsigned char b = s[0];
  if (b == kEsc) return escape(s);
  if (b == 0x7F || b == 0x08) return {1, kKeyBackspace};
  if (b == 0) return {1, 0};
  if (b < 0x80) return {1, b};
  return utf8_key(s);
}

}  // namespace

std::vector<int> KeyDecoder::feed(std::string_view bytes) {
  buf_.append(bytes);
  std::vector<int> keys;
  std::size_t i = 0;
  while (i < buf_.size()) {
    Step st = decode(std::string_view(buf_).substr(i));
    if (st.used == 0) break;
    if (st.key != 0) keys.push_back(st.key);
    i += st.used;
  }
  buf_.erase(0, i);
  return keys;
}

std::vector<int> KeyDecoder::timeout() {
  std::vector<int> keys;
  if (buf_ == "\x1b") keys.push_back(kKeyEsc);
  if (buf_ == "\x1bO") keys.push_back(key_alt('O'));  // Alt-O, not an SS3 prefix
  buf_.clear();
  return keys;
}

}  // namespace velt::console
