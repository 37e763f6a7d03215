// The system timers of the simulated desktop: periodic, as Windows timers
// are, each firing every interval from the moment it was set.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace buzzmote::sim {

class TimerQueue {
 public:
  // A desktop runs out of timers somewhere; Windows stops at 10,000 per process.
  static constexpr std::size_t kMaxTimers = 10000;
  // Windows raises shorter intervals to this (USER_TIMER_MINIMUM).
  static constexpr unsigned kMinInterval = 10;

  // A fresh countdown from `now`; a zero id when no timer is left. The
  // cookie comes back with each firing.
  platform::TimerId Add(std::int64_t now, unsigned intervalMs, std::uint32_t cookie = 0);
  bool Kill(platform::TimerId id);  // false when there is no such timer
  bool Alive(platform::TimerId id) const { return live_.contains(id.value); }
  std::size_t Count() const { return live_.size(); }
  std::optional<unsigned> Interval(platform::TimerId id) const;

  // When the next timer is due, if any.
  std::optional<std::int64_t> NextDue();
  // Takes the next due timer, rearms it one interval on, and returns it.
  // Timers due at the same moment come in the order they were set.
  // Call only after NextDue() said there is one.
  struct Fired {
    platform::TimerId id;
    std::uint32_t cookie;
  };
  Fired TakeNext();

 private:
  struct Entry {
    std::int64_t due;
    std::uint64_t seq;  // order of setting: breaks ties
    std::uint32_t id;
  };
  struct Live {
    unsigned interval;
    std::uint32_t cookie;
  };
  static bool Later(const Entry& a, const Entry& b) {
    return a.due != b.due ? a.due > b.due : a.seq > b.seq;
  }

  std::vector<Entry> heap_;  // may hold entries of killed timers, dropped when they surface
  std::unordered_map<std::uint32_t, Live> live_;
  std::uint32_t lastId_ = 0;
  std::uint64_t lastSeq_ = 0;
};

}  // namespace buzzmote::sim
