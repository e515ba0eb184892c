#include "platform/sys/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

extern char** environ;

namespace velt::sys {

Result<int> run_program(const std::vector<std::string>& argv, const RunOptions& options) {
  if (argv.empty() || argv[0].empty()) return make_error("", "no program to run");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Own process group, so a timeout ends whatever the program started too.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return make_error(argv[0], std::strerror(rc));

  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, options.timeout ? WNOHANG : 0);
    if (r == pid) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      return make_error(argv[0], std::strerror(errno));
    }
    if (std::chrono::steady_clock::now() - start >= *options.timeout) {
      ::kill(-pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return make_error(argv[0], "did not finish in time");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return make_error(argv[0], "ended in an unknown way");
}

bool valid_printer_name(std::string_view name) {
  if (name.empty() || name.size() > 127 || name.front() == '-') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.' || c == '@' || c == '+';
    if (!ok) return false;
  }
  return true;
}

Status print_file(std::string_view printer, const std::filesystem::path& file) {
  if (!valid_printer_name(printer))
    return make_error(std::string(printer), "not a valid printer name");
  // An absolute path can never be taken for an option.
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(file, ec);
  if (ec) return make_error(file.string(), ec.message());
  Result<int> rc = run_program({"lp", "-d", std::string(printer), "-o", "raw", full.string()});
  if (!rc) return rc.error();
  if (*rc != 0) return make_error(file.string(), "lp ended with code " + std::to_string(*rc));
  return Status::Ok();
}

}  // namespace velt::sys
