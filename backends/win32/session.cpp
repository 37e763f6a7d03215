#include "backends/win32/session.h"

namespace buzzmote::win32 {

bool SessionEnd::Query(const std::function<bool()>& ask) {
  if (!answer_) answer_ = ask();
  return *answer_;
}

void SessionEnd::End(bool ending, const std::function<void(bool ending)>& tell) {
  // A cancelled log-off is over too: the next one asks again.
  answer_.reset();
  tell(ending);
}

}  // namespace buzzmote::win32
