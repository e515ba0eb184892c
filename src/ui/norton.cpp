#include "ui/norton.h"

#include <ctime>
#include <vector>

#include "core/date.h"
#include "core/text.h"
#include "platform/console/console.h"
#include "platform/console/cp852.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "ui/dialogs.h"
#include "ui/picklist.h"

namespace velt {

using namespace velt::console;

namespace {

constexpr int kTop = 3, kLeft = 16, kBottom = 21, kRight = 63;

std::string file_date(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return Date::from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).to_text();
}

}  // namespace

std::string NORTON(std::string_view directory, std::string_view mask) {
  sys::fs::path dir = sys::data_dir();
  if (!ALLTRIM(directory).empty()) {
    auto found = sys::find_any_case(directory);
    dir = found ? *found : sys::resolve(directory);
  }
  std::vector<sys::DirEntry> files;
  if (auto listed = sys::list_dir(dir, mask.empty() ? "*.*" : mask); listed.ok())
    for (auto& e : *listed)
      if (!e.is_dir) files.push_back(std::move(e));
  if (files.empty()) {
    _OKNO_("Brak plikow " + std::string(mask), 2);
    return {};
  }

  auto& c = con();
  StateGuard guard(c);
  const ScreenRegion under = c.save(kTop, kLeft, kBottom, kRight);
  c.set_color("W+/B,N/W");
  c.clear(kTop, kLeft, kBottom, kRight);
  c.box(kTop, kLeft, kBottom, kRight, kFrameDouble);
  std::string title = " " + std::string(directory.empty() ? "." : directory) + " ";
  if (static_cast<int>(title.size()) > kRight - kLeft - 1)
    title = title.substr(0, kRight - kLeft - 1);
  c.put(kTop, kLeft + (kRight - kLeft + 1 - static_cast<int>(title.size())) / 2, title,
        c.standard());

  std::vector<std::string> items;
  for (const auto& f : files) {
    items.push_back(" " + PADR(cp852::from_utf8(f.name), 22) + " " +
                    PADL(std::to_string(f.size), 10) + " " + file_date(f.modified));
  }
  ui::PickList list(kTop + 1, kLeft + 1, kBottom - 1, kRight - 1, std::move(items));
  const int chosen = list.run(1);
  c.restore(under);
  return chosen > 0 ? files[chosen - 1].name : std::string();
}

}  // namespace velt
