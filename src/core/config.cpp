#include "core/config.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/numbers.h"
#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"

namespace velt {
namespace {

struct CfgKey {
  std::string_view name, key;
  bool system_only, number;
};

constexpr CfgKey kKeys[] = {
    {"TERMINAL_MODE", "Mode", true, false},      {"PRINTERNAME", "PrinterName", false, false},
    {"ELTRONNAME", "PrinterName", false, false}, {"PRINTERTYPE", "PrinterType", false, false},
    {"ELTRONTYPE", "PrinterType", false, false}, {"DF_IPPORT", "DF_IpPort", false, false},
    {"DF_IPADDR", "DF_IpAddr", false, false},    {"SERPROXY_MODE", "SerProxy", false, false},
    {"COM1_ADDR", "Com1IpAddr", false, false},   {"COM2_ADDR", "Com2IpAddr", false, false},
    {"COM1_PORT", "Com1IpPort", false, true},    {"COM2_PORT", "Com2IpPort", false, true},
    // The device of each serial port on this computer ("/dev/ttyUSB0" ...).
    {"COM1_DEVICE", "Com1Device", false, false}, {"COM2_DEVICE", "Com2Device", false, false},
    {"COM3_DEVICE", "Com3Device", false, false}, {"COM4_DEVICE", "Com4Device", false, false},
};

constexpr std::string_view kSystem = "System";

CfgUnknownHandler& unknown_handler() {
  static CfgUnknownHandler h;
  return h;
}

CfgMessageHook& message_hook() {
  static CfgMessageHook h;
  return h;
}

void tell(const std::string& message) {
  if (message_hook())
    message_hook()(message);
  else
    std::fprintf(stderr, "%s\n", message.c_str());
}

bool same_name(std::string_view a, std::string_view b) {
  return UPPER(a) == UPPER(b);
}

std::string_view trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The file as lines, kept for rewriting; keys found by section and name.
struct Ini {
  std::vector<std::string> lines;

  // Index of the line "key=value" in the section, or -1; `section_end` is
  // where a new key of the section goes (-1: no such section).
  int find(std::string_view section, std::string_view key, int* section_end = nullptr) const {
    bool in = false;
    int end = -1;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
      std::string_view t = trim(lines[i]);
      if (!t.empty() && t.front() == '[') {
        in = same_name(trim(t.substr(1, t.find(']') - 1)), section);
        if (in) end = i + 1;
        continue;
      }
      if (!in) continue;
      if (!t.empty() && t.front() != ';' && t.front() != '#') end = i + 1;
      std::size_t eq = t.find('=');
      if (eq != std::string_view::npos && same_name(trim(t.substr(0, eq)), key)) {
        if (section_end) *section_end = end;
        return i;
      }
    }
    if (section_end) *section_end = end;
    return -1;
  }

  std::string value(std::string_view section, std::string_view key) const {
    int i = find(section, key);
    if (i < 0) return {};
    std::string_view t = trim(lines[i]);
    return std::string(trim(t.substr(t.find('=') + 1)));
  }
};

// Reads the file; nothing (after telling why) when it cannot be used.
std::optional<Ini> load() {
  const sys::fs::path path = sys::find_any_case(kCfgFile).value_or(sys::resolve(kCfgFile));
  if (!sys::file_exists(path)) {
    tell("Brak pliku " + std::string(kCfgFile));
    return std::nullopt;
  }
  auto text = sys::read_file(path);
  if (!text) {
    tell(text.error().message());
    return std::nullopt;
  }
  Ini ini;
  int n = 0;
  for (std::string_view line : LINIE(*text)) {
    ++n;
    std::string_view t = trim(line);
    const bool ok = t.empty() || t.front() == ';' || t.front() == '#' ||
                    (t.front() == '[' && t.back() == ']' && t.size() > 2) ||
                    (t.find('=') != std::string_view::npos && t.front() != '=');
    if (!ok) {
      tell(std::string(kCfgFile) + ": bledna linia " + std::to_string(n));
      return std::nullopt;
    }
    ini.lines.emplace_back(line);
  }
  return ini;
}

const CfgKey* lookup(std::string_view name) {
  const std::string up = UPPER(trim(name));
  for (const CfgKey& k : kKeys)
    if (k.name == up) return &k;
  if (unknown_handler()) {
    unknown_handler()(name);
  } else {
    std::fprintf(stderr, "==============================\nTesterze sprawdz parametr %.*s\n",
                 static_cast<int>(name.size()), name.data());
    std::exit(1);
  }
  return nullptr;
}

std::string default_section(std::optional<std::string_view> section) {
  if (section) return std::string(*section);
  const char* env = std::getenv("COMPUTERNAME");
  return env != nullptr && *env != '\0' ? std::string(env) : std::string(kSystem);
}

CfgValue typed(const CfgKey& k, const std::string& text) {
  if (k.number) return VAL(text);
  return text;
}

std::string as_text(const CfgValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(v));
  return buf;
}

}  // namespace

CfgValue GETCFGVALUE(std::string_view name, std::optional<std::string_view> section) {
  const CfgKey* k = lookup(name);
  if (k == nullptr) return std::string();
  auto ini = load();
  if (!ini) return typed(*k, {});
  std::string v;
  if (!k->system_only) v = ini->value(default_section(section), k->key);
  if (v.empty()) v = ini->value(kSystem, k->key);
  return typed(*k, v);
}

CfgValue SETCFGVALUE(std::string_view name, const CfgValue& value,
                     std::optional<std::string_view> section) {
  const CfgKey* k = lookup(name);
  if (k == nullptr) return std::string();
  const sys::fs::path path = sys::find_any_case(kCfgFile).value_or(sys::resolve(kCfgFile));
  std::optional<Ini> ini;
  if (sys::file_exists(path)) {
    ini = load();
    // Never rewrite a file we could not read: its contents would be lost.
    if (!ini) return typed(*k, {});
  } else {
    ini.emplace();
  }
  const std::string sec = k->system_only ? std::string(kSystem) : default_section(section);
  int section_end = -1;
  const int at = ini->find(sec, k->key, &section_end);
  const CfgValue previous = typed(*k, ini->value(sec, k->key));
  const std::string line = std::string(k->key) + "=" + as_text(value);
  if (at >= 0) {
    ini->lines[at] = line;
  } else if (section_end >= 0) {
    ini->lines.insert(ini->lines.begin() + section_end, line);
  } else {
    if (!ini->lines.empty() && !trim(ini->lines.back()).empty()) ini->lines.emplace_back();
    ini->lines.push_back("[" + sec + "]");
    ini->lines.push_back(line);
  }
  std::string text;
  for (const std::string& l : ini->lines) text += l + "\r\n";
  if (Status s = sys::write_file_atomic(path, text); !s) tell(s.error().message());
  return previous;
}

void set_cfg_unknown_handler(CfgUnknownHandler handler) {
  unknown_handler() = std::move(handler);
}
void set_cfg_message_hook(CfgMessageHook hook) {
  message_hook() = std::move(hook);
}

}  // namespace velt
