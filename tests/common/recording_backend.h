#pragma once
// A headless console for screen tests that also notes every message window
// shown; shared by the test suites of several modules.
#include <optional>
#include <string>
#include <vector>

#include "common/message_window.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"

namespace velt::testing {

// A headless console that also notes the text of every message window
// (the double frame at row 15, column 30) each time one appears, read as
// message_text() reads it.
class RecordingBackend final : public console::Backend {
 public:
  console::HeadlessBackend& inner() { return inner_; }
  std::vector<std::string>& messages() { return messages_; }

  void present(const console::ScreenBuffer& frame, const console::CursorState& cursor) override {
    inner_.present(frame, cursor);
    if (frame.at(15, 30).ch == 0xC9 && frame.at(19, 72).ch == 0xBC) {
      const std::string text = message_text(frame);
      if (text != shown_) messages_.push_back(text);
      shown_ = text;
    } else {
      shown_.clear();
    }
  }
  std::optional<int> read_key(console::Duration timeout) override {
    return inner_.read_key(timeout);
  }
  console::Size size() const override { return inner_.size(); }
  void tone(double f, double d) override { inner_.tone(f, d); }
  console::Clock& clock() override { return inner_.clock(); }

 private:
  console::HeadlessBackend inner_;
  std::vector<std::string> messages_;
  std::string shown_;
};

}  // namespace velt::testing
