// The program's periodic timers, served in frames: every timer that falls
// due within one frame of the clock is served by the one pass at the frame's
// end, in the order they fell due (ties in the order they were set). The
// desktops the program was made for do the same on their clock tick; a
// hundred flies then cost a hundred wake-ups a second, not one per timer.
//
// Times are nanoseconds of one monotonic clock, given by the caller: the
// queue reads no clock, so that its rules can be shown without waiting.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace buzzmote::x11 {

class TimerQueue {
 public:
  explicit TimerQueue(std::int64_t frameNs) : frame_(frameNs) {}

  std::int64_t Frame() const { return frame_; }
  // The frame boundary at or before `ns`, and at or after it.
  std::int64_t Floor(std::int64_t ns) const;
  std::int64_t Ceil(std::int64_t ns) const;

  // A new timer, due one interval after `now`, or, inside a pass, one
  // interval after the frame the pass serves: a timer set again on every
  // tick keeps its period exactly.
  // The cookie comes back with each of its ticks.
  std::uint32_t Set(std::int64_t intervalNs, std::int64_t now, std::uint32_t cookie = 0);
  // What is queued for it is passed over when it comes up.
  void Kill(std::uint32_t id);
  bool Has(std::uint32_t id) const { return slotOf_.Find(id) != nullptr; }

  // The frame boundary at which the next pass is due; none while no timer runs.
  std::optional<std::int64_t> NextPass();

  struct Tick {
    std::uint32_t id;
    bool late;  // served in a later frame than the one it fell due in
    std::uint32_t cookie;
  };
  // One timer that fell due by `limit` (a frame boundary), the earliest
  // first, rescheduled one interval on; none when all are served. Taken
  // one at a time, so that a handler may open a modal loop that serves the
  // rest. A timer that fell more than an interval behind gets one tick, not
  // a burst of the ones it missed.
  std::optional<Tick> Take(std::int64_t limit);

  // The frame that the pass in progress serves, which timers set from here
  // on count from; none outside a pass. Returns the one it replaces.
  std::optional<std::int64_t> SetPass(std::optional<std::int64_t> frame) {
    std::optional<std::int64_t> old = pass_;
    pass_ = frame;
    return old;
  }

 private:
  // A timer's record stays in its slot for as long as the timer lives; the
  // queue names the slot, so that a pass finds each record without a lookup.
  struct Timer {
    std::int64_t intervalNs = 0;
    std::int64_t due = 0;
    std::uint64_t version = 0;  // which queued entry is the live one; 0 while free
    std::uint32_t id = 0;
    std::uint32_t cookie = 0;
  };
  struct Due {
    std::int64_t due;
    std::uint32_t id;
    std::uint32_t slot;
    std::uint64_t version;  // unique to one entry: a slot's later timer never matches it
    bool operator>(const Due& o) const { return due != o.due ? due > o.due : id > o.id; }
  };

  void Push(std::uint32_t slot);
  // The entry at `i` moved down to where it belongs in the heap.
  void SiftDown(std::size_t i);
  // Drops the entries of killed or rescheduled timers from the top; the
  // timer of the entry left there, if any.
  Timer* Prune();

  std::int64_t frame_;
  std::optional<std::int64_t> pass_;
  std::uint32_t next_ = 1;
  std::uint64_t version_ = 0;
  std::vector<Timer> slots_;
  std::vector<std::uint32_t> freeSlots_;
  // Slots by timer id, in one array probed in order: a fly sets its timer
  // afresh at the end of every run and on every grooming frame, and a map
  // of nodes would take an allocation and a cold node for each.
  class SlotTable {
   public:
    const std::uint32_t* Find(std::uint32_t id) const;
    void Put(std::uint32_t id, std::uint32_t slot);
    // The slot it had; none if it had none.
    std::optional<std::uint32_t> Take(std::uint32_t id);

   private:
    struct Entry {
      std::uint32_t id = 0;  // 0: free
      std::uint32_t slot = 0;
    };
    // Ids come one after another, so their low bits spread them well.
    std::size_t Home(std::uint32_t id) const { return id & (entries_.size() - 1); }
    std::size_t Next(std::size_t i) const { return (i + 1) & (entries_.size() - 1); }
    std::vector<Entry> entries_;  // a power of two long, never more than half full
    std::size_t used_ = 0;
  };
  SlotTable slotOf_;
  // A heap with the earliest entry first. A served timer's entry is
  // rewritten in place and sifted down once, rather than taken out and
  // pushed again: that is every tick of every fly.
  std::vector<Due> queue_;
};

}  // namespace buzzmote::x11
