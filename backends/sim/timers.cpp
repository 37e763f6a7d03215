#include "backends/sim/timers.h"

#include <algorithm>

namespace buzzmote::sim {

platform::TimerId TimerQueue::Add(std::int64_t now, unsigned intervalMs, std::uint32_t cookie) {
  if (live_.size() >= kMaxTimers) return {};
  unsigned interval = std::max(intervalMs, kMinInterval);
  // Ids are never reused, so an entry left in the heap by a killed timer can
  // never be mistaken for a newer one.
  std::uint32_t id = ++lastId_;
  live_.emplace(id, Live{interval, cookie});
  heap_.push_back({now + interval, ++lastSeq_, id});
  std::ranges::push_heap(heap_, Later);
  return platform::TimerId{id};
}

bool TimerQueue::Kill(platform::TimerId id) {
  if (live_.erase(id.value) == 0) return false;
  // Keep dead entries from piling up when many long timers are killed.
  if (heap_.size() > 2 * live_.size() + 64) {
    std::erase_if(heap_, [&](const Entry& e) { return !live_.contains(e.id); });
    std::ranges::make_heap(heap_, Later);
  }
  return true;
}

std::optional<unsigned> TimerQueue::Interval(platform::TimerId id) const {
  auto it = live_.find(id.value);
  if (it == live_.end()) return std::nullopt;
  return it->second.interval;
}

std::optional<std::int64_t> TimerQueue::NextDue() {
  while (!heap_.empty() && !live_.contains(heap_.front().id)) {
    std::ranges::pop_heap(heap_, Later);
    heap_.pop_back();
  }
  if (heap_.empty()) return std::nullopt;
  return heap_.front().due;
}

TimerQueue::Fired TimerQueue::TakeNext() {
  std::ranges::pop_heap(heap_, Later);
  Entry& e = heap_.back();
  const Live& live = live_.at(e.id);
  e.due += live.interval;
  const Fired fired{platform::TimerId{e.id}, live.cookie};
  std::ranges::push_heap(heap_, Later);
  return fired;
}

}  // namespace buzzmote::sim
