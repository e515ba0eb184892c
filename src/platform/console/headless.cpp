#include "platform/console/headless.h"

#include <stdexcept>

#include "platform/console/console.h"
#include "platform/console/cp852.h"

namespace velt::console {

void HeadlessBackend::type(int key) {
  script_.emplace_back(key);
}

void HeadlessBackend::type(std::initializer_list<int> keys) {
  for (int k : keys) type(k);
}

void HeadlessBackend::type_text(std::string_view cp852) {
  for (unsigned char b : cp852) type(b);
}

void HeadlessBackend::pause(double secs) {
  script_.emplace_back(seconds(secs));
}

std::string HeadlessBackend::row_utf8(int row) const {
  return cp852::to_utf8(frame_.row_text(row), true);
}

void HeadlessBackend::present(const ScreenBuffer& frame, const CursorState& cursor) {
  frame_ = frame;
  cursor_ = cursor;
  ++presents_;
}

std::optional<int> HeadlessBackend::read_key(Duration timeout) {
  const bool forever = timeout < Duration::zero();
  Duration left = timeout;
  while (true) {
    if (script_.empty()) {
      if (!forever) {
        clock_.advance(left);
        return std::nullopt;
      }
      if (idle_ && idle_()) continue;
      throw std::runtime_error("headless console: waiting for a key, none scripted");
    }
    auto& step = script_.front();
    if (auto* key = std::get_if<int>(&step)) {
      int k = *key;
      script_.pop_front();
      return k;
    }
    Duration& pause = std::get<Duration>(step);
    if (!forever && pause > left) {
      clock_.advance(left);
      pause -= left;
      return std::nullopt;
    }
    clock_.advance(pause);
    if (!forever) left -= pause;
    script_.pop_front();
  }
}

void HeadlessBackend::tone(double frequency, double duration) {
  tones_.push_back({frequency, duration});
}

HeadlessBackend& install_headless() {
  auto backend = std::make_unique<HeadlessBackend>();
  HeadlessBackend& ref = *backend;
  install_backend(std::move(backend));
  return ref;
}

}  // namespace velt::console
