#pragma once
// Running outside programs by argument vector, never through a shell, and
// printing a file by printer name.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/result.h"

namespace velt::sys {

struct RunOptions {
  // Ends the program (SIGKILL to its process group) when it runs longer.
  std::optional<std::chrono::milliseconds> timeout;
  // Working directory of the program; empty keeps ours.
  std::filesystem::path cwd;
};

// Starts argv[0] (looked up in PATH when it has no "/"), waits for it and
// gives its exit code; a program ended by signal N gives 128 + N. An error
// when it could not be started or ran past the timeout.
Result<int> run_program(const std::vector<std::string>& argv, const RunOptions& options = {});

// A CUPS destination name: 1-127 characters, letters, digits and "_-.@+",
// not beginning with "-".
bool valid_printer_name(std::string_view name);

// Sends a file unchanged to the named printer: `lp -d NAME -o raw FILE`.
Status print_file(std::string_view printer, const std::filesystem::path& file);

}  // namespace velt::sys
