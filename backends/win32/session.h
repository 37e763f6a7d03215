// Log-off and shut-down. Windows asks every top-level window whether the
// session may end (WM_QUERYENDSESSION) and then tells it the outcome
// (WM_ENDSESSION). The program answers through its hidden application
// window, once per log-off: a second question of the same log-off gets the
// first answer without running the program's close query again.
#pragma once

#include <functional>
#include <optional>

namespace buzzmote::win32 {

class SessionEnd {
 public:
  bool Query(const std::function<bool()>& ask);
  void End(bool ending, const std::function<void(bool ending)>& tell);

 private:
  std::optional<bool> answer_;
};

}  // namespace buzzmote::win32
