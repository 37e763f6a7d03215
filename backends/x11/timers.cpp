/*
 * Keeps periodic timers in three structures: a slot vector, a min-heap of due entries, and an
 * open-addressing table from id to slot. Set fills a free slot and pushes an entry. Kill frees the
 * slot but leaves the heap entry behind; because each entry carries its slot's version, Prune
 * drops it when it reaches the top. Take serves the earliest live timer by rewriting the heap's
 * top in place.
 */
#include "backends/x11/timers.h"

#include <algorithm>

namespace buzzmote::x11 {

std::int64_t TimerQueue::Floor(std::int64_t ns) const {
  // Integer division rounds toward zero, so for a negative time the quotient lands above ns and
  // one frame is taken off: with a 10 ns frame, -15 gives -10, then -20.
  const std::int64_t q = ns / frame_ * frame_;
  return q > ns ? q - frame_ : q;
}

std::int64_t TimerQueue::Ceil(std::int64_t ns) const {
  const std::int64_t f = Floor(ns);
  return f == ns ? f : f + frame_;
}

std::uint32_t TimerQueue::Set(std::int64_t intervalNs, std::int64_t now, std::uint32_t cookie) {
  const std::uint32_t id = next_++;
  // 0 marks a free entry of the table; after four billion timers the count
  // comes round past it.
  if (next_ == 0) next_ = 1;
  std::uint32_t slot;
  if (freeSlots_.empty()) {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  } else {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  }
  // An interval of zero or less becomes 1 ns, so a served timer always moves forward.
  const std::int64_t interval = std::max<std::int64_t>(1, intervalNs);
  slots_[slot] = Timer{interval, pass_.value_or(now) + interval, 0, id, cookie};
  slotOf_.Put(id, slot);
  Push(slot);
  return id;
}

void TimerQueue::Kill(std::uint32_t id) {
  const std::optional<std::uint32_t> slot = slotOf_.Take(id);
  if (!slot) return;
  slots_[*slot].version = 0;
  freeSlots_.push_back(*slot);
}

void TimerQueue::Push(std::uint32_t slot) {
  Timer& t = slots_[slot];
  t.version = ++version_;
  queue_.push_back(Due{t.due, t.id, slot, t.version});
  std::push_heap(queue_.begin(), queue_.end(), std::greater<>());
}

void TimerQueue::SiftDown(std::size_t i) {
  const std::size_t n = queue_.size();
  const Due moving = queue_[i];
  for (;;) {
    std::size_t child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && queue_[child] > queue_[child + 1]) ++child;
    if (!(moving > queue_[child])) break;
    queue_[i] = queue_[child];
    i = child;
  }
  queue_[i] = moving;
}

TimerQueue::Timer* TimerQueue::Prune() {
  while (!queue_.empty()) {
    Timer& t = slots_[queue_.front().slot];
    if (t.version == queue_.front().version) return &t;
    std::pop_heap(queue_.begin(), queue_.end(), std::greater<>());
    queue_.pop_back();
  }
  return nullptr;
}

std::optional<std::int64_t> TimerQueue::NextPass() {
  if (!Prune()) return std::nullopt;
  return Ceil(queue_.front().due);
}

std::optional<TimerQueue::Tick> TimerQueue::Take(std::int64_t limit) {
  Timer* live = Prune();
  if (!live || live->due > limit) return std::nullopt;
  Timer& t = *live;
  // A timer is late when the pass is at least one frame past the boundary it fell due at. With 10
  // ns frames, due 23 rounds up to 30: a limit of 40 is late, a limit of 30 is not.
  const bool late = limit - Ceil(t.due) >= frame_;
  t.due += t.intervalNs;
  // If the timer is still not past the limit, it goes one interval after the limit: due 5 with
  // interval 10 and limit 40 becomes 50 rather than 15.
  if (t.due <= limit) t.due = limit + t.intervalNs;
  t.version = ++version_;
  queue_.front() = Due{t.due, t.id, queue_.front().slot, t.version};
  SiftDown(0);
  return Tick{t.id, late, t.cookie};
}

const std::uint32_t* TimerQueue::SlotTable::Find(std::uint32_t id) const {
  if (entries_.empty() || id == 0) return nullptr;
  for (std::size_t i = Home(id);; i = Next(i)) {
    if (entries_[i].id == id) return &entries_[i].slot;
    if (entries_[i].id == 0) return nullptr;
  }
}

void TimerQueue::SlotTable::Put(std::uint32_t id, std::uint32_t slot) {
  // The table grows before it would pass half full, so every probe reaches a free entry. Each live
  // entry is reinserted into a table twice as long, at least 16.
  if (2 * (used_ + 1) > entries_.size()) {
    std::vector<Entry> old(std::max<std::size_t>(16, 2 * entries_.size()));
    old.swap(entries_);
    used_ = 0;
    for (const Entry& e : old)
      if (e.id) Put(e.id, e.slot);
  }
  std::size_t i = Home(id);
  while (entries_[i].id != 0 && entries_[i].id != id)
    i = Next(i);
  // used_ grows only when a free entry is filled; putting an id already present just replaces its
  // slot.
  used_ += entries_[i].id == 0;
  entries_[i] = {id, slot};
}

std::optional<std::uint32_t> TimerQueue::SlotTable::Take(std::uint32_t id) {
  if (entries_.empty() || id == 0) return std::nullopt;
  std::size_t hole = Home(id);
  while (entries_[hole].id != id) {
    if (entries_[hole].id == 0) return std::nullopt;
    hole = Next(hole);
  }
  const std::uint32_t slot = entries_[hole].slot;
  // Close the gap: every entry after it in the run that could sit in the
  // hole moves up, so that a search never stops short of its entry.
  for (std::size_t i = Next(hole); entries_[i].id != 0; i = Next(i)) {
    const std::size_t home = Home(entries_[i].id);
    // Whether `home` lies cyclically in (hole, i]: if so the entry stays.
    const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
    if (stays) continue;
    entries_[hole] = entries_[i];
    hole = i;
  }
  entries_[hole] = {};
  --used_;
  return slot;
}

}  // namespace buzzmote::x11
