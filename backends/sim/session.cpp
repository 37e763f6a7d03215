// One copy per session on the simulated desktop: the first copy claims it; a
// later start (the `start` action) runs the program on a desktop of its own,
// whose claim finds the first copy and hands the request over.
#include <exception>

#include "backends/sim/desktop.h"

namespace buzzmote::sim {

using platform::TraceField;

namespace {

// A later start that does not hand over (it found no copy, or starts the
// program for good) runs at most this long before it counts as killed.
constexpr std::int64_t kLaterStartMs = 10'000;

std::string_view CommandName(platform::SessionCommand command) {
  switch (command) {
    case platform::SessionCommand::ShowSettings:
      return "settings";
    case platform::SessionCommand::AddFlies:
      return "add";
    case platform::SessionCommand::ClearFlies:
      return "clear";
    case platform::SessionCommand::Exit:
      return "exit";
  }
  return "?";
}

}  // namespace

platform::SessionClaim Desktop::ClaimSession(const platform::SessionRequest& request) {
  if (inert_) return platform::SessionClaim::NoAnswer;
  if (firstCopy_ && firstCopy_->sessionClaimed_ && !firstCopy_->inert_) {
    // What crosses between processes is checked there; here it is made so.
    if (!platform::IsWellFormed(request)) return platform::SessionClaim::NoAnswer;
    firstCopy_->requests_.push_back(request);
    return platform::SessionClaim::HandedOver;
  }
  sessionClaimed_ = true;
  return platform::SessionClaim::Claimed;
}

void Desktop::TraceRequest(const platform::SessionRequest& request) {
  if (!Tracing()) return;
  TraceField f[] = {TraceField::Text("command", CommandName(request.command)),
                    TraceField::Int("count", request.count)};
  trace_.Write(now_, "request", f);
}

bool Desktop::StartAnother(const ScriptAction& a) {
  if (!program_) return Miss(a, "no program to start");
  DesktopOptions options = options_;
  options.args = a.text;
  options.endMs = kLaterStartMs;
  Desktop later(options);
  later.firstCopy_ = this;
  later.hive_ = hive_;  // the same user's settings, as they stand
  int code = 0;
  try {
    code = program_(later);
  } catch (const TimeUp&) {
    code = 0;
  } catch (const std::exception&) {
    code = 1;
  }
  if (Tracing()) {
    // What the later start showed is its own; its first box tells why it ended.
    std::string_view box = later.boxes_.empty() ? std::string_view() : later.boxes_.front().text;
    TraceField f[] = {TraceField::Text("args", a.text), TraceField::Int("code", code),
                      TraceField::Text("msgbox", box)};
    trace_.Write(now_, "start", f);
  }
  return true;
}

}  // namespace buzzmote::sim
