#pragma once
// The one list of the program parameters (core/params.h): each J_*
// variable once, with its type, the variable itself, its default, and what
// the parameter screens need to edit it (prompt, width, allowed values).
// The parameter file, the parameter screens and the reset to defaults
// iterate this list; nothing else names the parameters by string.
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/date.h"

namespace velt {

enum class ParamType { kText, kNumber, kLogical, kDate };

// The variable of a parameter; the alternative matches ParamType.
using ParamRef = std::variant<std::string*, double*, bool*, Date*>;
// A value of a parameter (a default, or a copy of the current value).
using ParamValue = std::variant<std::string, double, bool, Date>;

// Where a parameter is edited.
enum class ParamScreen {
  kUserPages,  // the user's parameter pages
  kInstaller,  // the installer's screen
  kNone,       // no screen: set by the program or kept from the file
};

struct ParamInfo {
  std::string_view name;
  ParamType type;
  ParamRef var;
  ParamValue default_value;
  ParamScreen screen = ParamScreen::kNone;
  // Screen metadata; prompts are CP852 and shown followed by "?" or ":".
  std::string prompt;
  int width = 0;                     // entry width: characters, or digits of a number
  int decimals = 0;                  // numbers only
  bool upper = false;                // typed letters are made upper case
  std::vector<std::string> allowed;  // the only values accepted; empty: any
  std::string forbidden;             // characters the value must not hold
  bool not_blank = false;            // an empty or blank value is refused
  std::string prefix;                // the value must begin with it
  bool document_type = false;        // must be a type of the dictionary (JEST_RD)
  double min = 0, max = 0;           // numbers: range when max > min
  std::string marker;                // shown only when this marker file exists
  std::string hint;                  // shown after the field
};

// Every parameter, in screen order (user's pages, installer's screen, the
// rest). Built on first use; the entries point at the variables.
std::span<const ParamInfo> parameter_registry();

// The entry of a name (any case), or nullptr.
const ParamInfo* find_parameter(std::string_view name);

// The current value of a parameter, and setting it (a value of another type
// is refused and false returned).
ParamValue param_value(const ParamInfo& p);
bool set_param_value(const ParamInfo& p, const ParamValue& v);

// Every parameter back to its default.
void reset_parameters();

}  // namespace velt
