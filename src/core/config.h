#pragma once
// The per-computer settings file "vat.ini" of the data directory (printer and
// device settings). Names asked by the program map through a fixed table to
// keys of the file; keys are looked up in the computer's section (the
// environment variable COMPUTERNAME) and, when empty there, in "System".
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velt {

inline constexpr std::string_view kCfgFile = "vat.ini";

// A setting's value: text, or a number for the port keys.
using CfgValue = std::variant<std::string, double>;

CfgValue GETCFGVALUE(std::string_view name, std::optional<std::string_view> section = {});

// Writes the key (creating the file or section when missing), saves the file
// at once and gives the key's previous value in that section.
CfgValue SETCFGVALUE(std::string_view name, const CfgValue& value,
                     std::optional<std::string_view> section = {});

// Called for a name outside the table. The default writes
// "==============================" and "Testerze sprawdz parametr " + name to
// the console's error stream and ends the program; a replacement that
// returns makes the call give an empty text.
using CfgUnknownHandler = std::function<void(std::string_view name)>;
void set_cfg_unknown_handler(CfgUnknownHandler handler);  // empty: the default

// Told when the file is missing, unreadable or malformed (the defaults are
// used then); the default hook writes to stderr.
using CfgMessageHook = std::function<void(std::string_view message)>;
void set_cfg_message_hook(CfgMessageHook hook);  // empty: the default

}  // namespace velt
