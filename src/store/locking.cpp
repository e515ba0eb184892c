#include "store/locking.h"

#include <functional>

#include "core/text.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/sys/names.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::store {
namespace {

using console::con;

std::uint64_t g_attempts = 0;
std::string g_net_use_error;

enum class Try { kDone, kBusy, kError };

// One attempt, then further ones: with `first_wait` false each further
// attempt is followed by its half-second wait (record locks, appends), with
// true each is preceded by it (file locks). Bounded by seconds x 2 further
// attempts; 0 seconds goes on until done or Esc.
bool retry_half_seconds(int seconds, bool first_wait, const std::function<Try()>& attempt) {
  auto once = [&] {
    ++g_attempts;
    return attempt();
  };
  Try t = once();
  if (t != Try::kBusy) return t == Try::kDone;
  const bool forever = seconds <= 0;
  long left = forever ? 0 : static_cast<long>(seconds) * 2;
  while (forever || left-- > 0) {
    if (first_wait) {
      if (con().wait(0.5) == console::kKeyEsc && forever) return false;
    }
    t = once();
    if (t != Try::kBusy) return t == Try::kDone;
    if (!first_wait) {
      if (con().wait(0.5) == console::kKeyEsc && forever) return false;
    }
  }
  return false;
}

Try from_result(const Result<bool>& r) {
  if (!r) return Try::kError;
  return *r ? Try::kDone : Try::kBusy;
}

}  // namespace

bool NET_USE(std::string_view file, std::string_view alias, bool exclusive, int retries) {
  auto& c = con();
  const console::ScreenRegion saved = c.save(15, 30, 20, 72);
  const std::string name = UPPER(ALLTRIM(file));
  if (exclusive && name.rfind("ROB\\", 0) != 0 && name.rfind("STRUKT", 0) != 0) {
    _OKNO_("Otwieram plik " + std::string(file) + ".dbf", "stays");
  }
  const std::string path = sys::resolve(file).string();
  const int slot = ws().selected();
  const bool forever = retries <= 0;
  int left = retries;
  bool ok = false;
  g_net_use_error.clear();
  while (true) {
    ++g_attempts;
    auto r = ws().use(slot, path, std::string(alias), {.exclusive = exclusive});
    if (r) {
      ok = true;
      g_net_use_error.clear();
      break;
    }
    g_net_use_error = r.error().message();
    if (!xbase::is_in_use(r.error())) break;  // waiting would not help
    const int key = c.wait(1.0);
    if (forever) {
      if (key == console::kKeyEsc) break;
      continue;
    }
    if (--left <= 0) break;
  }
  ws().select(slot);
  c.restore(saved);
  return ok;
}

const std::string& NET_USE_BLAD() {
  return g_net_use_error;
}

bool REC_LOCK(int seconds) {
  xbase::WorkArea* a = AREA();
  if (a == nullptr || a->eof()) return false;
  return retry_half_seconds(seconds, false, [a] { return from_result(a->try_lock_record()); });
}

bool REC_LOCK_TEZ(int seconds) {
  xbase::WorkArea* a = AREA();
  if (a == nullptr || a->eof()) return false;
  return retry_half_seconds(seconds, false, [a] { return from_result(a->try_lock_record_also()); });
}

bool FIL_LOCK(int seconds) {
  xbase::WorkArea* a = AREA();
  if (a == nullptr) return false;
  return retry_half_seconds(seconds, true, [a] { return from_result(a->try_lock_file()); });
}

bool ADD_REC(int seconds) {
  xbase::WorkArea* a = AREA();
  if (a == nullptr) return false;
  return retry_half_seconds(seconds, false, [a] { return from_result(a->try_append_blank()); });
}

bool ADD_REC(int seconds, const xbase::Record& values) {
  xbase::WorkArea* a = AREA();
  if (a == nullptr) return false;
  return retry_half_seconds(seconds, false,
                            [a, &values] { return from_result(a->try_append(values)); });
}

std::uint64_t lock_attempts() {
  return g_attempts;
}

}  // namespace velt::store
