#include "backends/x11/timers.h"

#include <algorithm>

namespace buzzmote::x11 {

std::int64_t TimerQueue::Floor(std::int64_t ns) const {
  const std::int64_t q = ns / frame_ * frame_;
  return q > ns ? q - frame_ : q;
}

std::int64_t TimerQueue::Ceil(std::int64_t ns) const {
  const std::int64_t f = Floor(ns);
  return f == ns ? f : f + frame_;
}

std::uint32_t TimerQueue::Set(std::int64_t intervalNs, std::int64_t now) {
  const std::uint32_t id = next_++;
  const std::int64_t interval = std::max<std::int64_t>(1, intervalNs);
  const std::int64_t due = pass_.value_or(now) + interval;
  if (spare_) {
    spare_.key() = id;
    spare_.mapped() = Timer{interval, due, 0};
    timers_.insert(std::move(spare_));
  } else {
    timers_[id] = Timer{interval, due, 0};
  }
  queue_.push(Due{due, id, 0});
  return id;
}

void TimerQueue::Kill(std::uint32_t id) {
  if (auto node = timers_.extract(id)) spare_ = std::move(node);
}

TimerQueue::Timer* TimerQueue::Prune() {
  while (!queue_.empty()) {
    const Due& top = queue_.top();
    auto it = timers_.find(top.id);
    if (it != timers_.end() && it->second.version == top.version) return &it->second;
    queue_.pop();
  }
  return nullptr;
}

std::optional<std::int64_t> TimerQueue::NextPass() {
  if (!Prune()) return std::nullopt;
  return Ceil(queue_.top().due);
}

std::optional<TimerQueue::Tick> TimerQueue::Take(std::int64_t limit) {
  Timer* live = Prune();
  if (!live || queue_.top().due > limit) return std::nullopt;
  const Due d = queue_.top();
  queue_.pop();
  Timer& t = *live;
  const bool late = limit - Ceil(t.due) >= frame_;
  t.due += t.intervalNs;
  if (t.due <= limit) t.due = limit + t.intervalNs;
  queue_.push(Due{t.due, d.id, ++t.version});
  return Tick{d.id, late};
}

}  // namespace buzzmote::x11
