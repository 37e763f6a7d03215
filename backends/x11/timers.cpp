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
  std::uint32_t slot;
  if (freeSlots_.empty()) {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  } else {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  }
  const std::int64_t interval = std::max<std::int64_t>(1, intervalNs);
  slots_[slot] = Timer{interval, pass_.value_or(now) + interval, 0, id};
  if (spare_) {
    spare_.key() = id;
    spare_.mapped() = slot;
    slotOf_.insert(std::move(spare_));
  } else {
    slotOf_.emplace(id, slot);
  }
  Push(slot);
  return id;
}

void TimerQueue::Kill(std::uint32_t id) {
  auto node = slotOf_.extract(id);
  if (!node) return;
  slots_[node.mapped()].version = 0;
  freeSlots_.push_back(node.mapped());
  spare_ = std::move(node);
}

void TimerQueue::Push(std::uint32_t slot) {
  Timer& t = slots_[slot];
  t.version = ++version_;
  queue_.push(Due{t.due, t.id, slot, t.version});
}

TimerQueue::Timer* TimerQueue::Prune() {
  while (!queue_.empty()) {
    Timer& t = slots_[queue_.top().slot];
    if (t.version == queue_.top().version) return &t;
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
  if (!live || live->due > limit) return std::nullopt;
  const std::uint32_t slot = queue_.top().slot;
  queue_.pop();
  Timer& t = *live;
  const bool late = limit - Ceil(t.due) >= frame_;
  t.due += t.intervalNs;
  if (t.due <= limit) t.due = limit + t.intervalNs;
  Push(slot);
  return Tick{t.id, late};
}

}  // namespace buzzmote::x11
