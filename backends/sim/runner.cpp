/*
 * Loads and checks every input first (registry hive, script, trace file, recording writer), so a
 * bad file ends the run with status 2 before any program code runs. It then builds the Desktop
 * from the options, installs the hive, trace, scheduled actions, program and faults, and runs the
 * program. A TimeUp gives 0 and any other exception gives 1. When recording, the desktop's clock
 * hook paints each frame whose virtual time the clock has just passed. After the run, the last
 * frames are painted, the hive is saved back and an exit event is traced; a failure in any of
 * these replaces the status with 2.
 */
#include "backends/sim/runner.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "backends/common/reg_file.h"
#include "backends/sim/apng.h"

namespace buzzmote::sim {

namespace {

// Deleter for the trace file's unique_ptr, so a file opened with fopen is closed on every return
// path of RunSimulation.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Takes frames at their virtual times, k * 1000 / fps, as the clock passes them.
class Recording {
 public:
  Recording(std::unique_ptr<ApngWriter> writer, platform::Size canvas, int fps)
      : writer_(std::move(writer)), canvas_(canvas), fps_(fps) {}

  // Paints with the desktop's current state every frame whose time is strictly below `before`,
  // then moves on. For example, at 30 fps frame times are 0, 33, 66, 100; with `before` = 70 it
  // paints frames 0, 1 and 2 and leaves next_ at 3.
  void Capture(const Desktop& desk, std::int64_t before) {
    while (FrameTime(next_) < before) {
      compositor_.Paint(desk, canvas_, frame_);
      writer_->Add(frame_);
      ++next_;
    }
  }
  std::optional<std::string> Finish() { return writer_->Finish(); }

 private:
  // Computed from k each time rather than by adding a step, so truncation does not build up: at 30
  // fps frame 30 falls exactly on 1000. fps_ must not be zero.
  std::int64_t FrameTime(std::int64_t k) const { return k * 1000 / fps_; }

  std::unique_ptr<ApngWriter> writer_;
  Compositor compositor_;
  // One frame buffer, repainted and handed to the writer for every frame.
  Frame frame_;
  platform::Size canvas_;
  int fps_;
  // Index of the first frame not yet painted.
  std::int64_t next_ = 0;
};

// Index 0 holds the file's contents and index 1 an error message. Both alternatives are
// std::string, so each return names its index with in_place_index.
std::variant<std::string, std::string> ReadText(const std::string& path) {
  using Result = std::variant<std::string, std::string>;
  std::ifstream in(path, std::ios::binary);
  if (!in) return Result(std::in_place_index<1>, path + ": " + std::strerror(errno));
  std::ostringstream s;
  s << in.rdbuf();
  // bad() is checked after the whole buffer has been copied, so a read error anywhere in the file
  // is reported.
  if (in.bad()) return Result(std::in_place_index<1>, path + ": cannot be read");
  return Result(std::in_place_index<0>, s.str());
}

}  // namespace

int RunSimulation(const RunOptions& o, const Program& program, std::FILE* out, std::FILE* err) {
  // Returns 2, so `return fail(...)` both reports and exits. Later calls assign its result to
  // status, so a file error after the run overrides the program's own code.
  auto fail = [&](const std::string& message) {
    std::fprintf(err, "buzzmote-sim: %s\n", message.c_str());
    return 2;
  };

  // Everything that can be wrong with the files is found before the run starts.
  regfile::Hive hive;
  // An empty path means no hive is loaded, and none is saved at the end.
  if (!o.registry.empty()) {
    auto loaded = regfile::LoadFile(o.registry);
    if (loaded.index() == 1) return fail(std::get<1>(loaded));
    hive = std::get<0>(std::move(loaded));
  }
  std::vector<ScriptAction> actions;
  if (!o.script.empty()) {
    auto text = ReadText(o.script);
    if (text.index() == 1) return fail(std::get<1>(text));
    auto parsed = ParseScript(std::get<0>(text));
    if (auto* e = std::get_if<ScriptError>(&parsed)) {
      return fail(o.script + ":" + std::to_string(e->line) + ": " + e->message);
    }
    actions = std::get<std::vector<ScriptAction>>(std::move(parsed));
  }
  UniqueFile traceFile;
  std::FILE* trace = nullptr;
  // "-" sends the trace to `out`; traceFile stays empty, so `out` is never closed here.
  if (o.trace == "-") {
    trace = out;
  } else if (!o.trace.empty()) {
    traceFile.reset(std::fopen(o.trace.c_str(), "w"));
    if (!traceFile) return fail(o.trace + ": " + std::strerror(errno));
    trace = traceFile.get();
  }
  std::unique_ptr<Recording> recording;
  if (!o.record.empty()) {
    // Every monitor of the layout the run starts with.
    platform::Size canvas = o.screen;
    // The canvas size is fixed here. It covers the bounds of all listed monitors, or the plain
    // screen size when none are listed.
    if (!o.monitors.empty()) {
      const platform::Rect all = DesktopBounds(o.monitors);
      canvas = {all.width, all.height};
    }
    auto writer = ApngWriter::Create(o.record, canvas, o.fps);
    if (writer.index() == 1) return fail(std::get<1>(writer));
    recording = std::make_unique<Recording>(std::get<0>(std::move(writer)), canvas, o.fps);
  }

  DesktopOptions d;
  d.seed = o.seed;
  d.screen = o.screen;
  d.monitors = o.monitors;
  d.workArea = o.workArea;
  d.args = o.args;
  d.msgboxMs = o.msgboxMs;
  d.language = o.language;
  d.endMs = o.ms;
  Desktop desk(d);
  desk.Registry() = std::move(hive);
  if (trace) desk.TraceTo(trace);
  desk.Schedule(std::move(actions));
  desk.SetProgram(program);
  for (Fault fault : o.faults)
    desk.SetFault(fault, true);
  if (recording) {
    // The hook holds `desk` and `recording` by reference; both live until this function returns.
    desk.SetClockHook([&](std::int64_t, std::int64_t to) { recording->Capture(desk, to); });
  }

  int code = 0;
  try {
    code = program(desk);
  } catch (const TimeUp&) {
    code = 0;  // stopped from outside, as a killed process is
  } catch (const std::exception& e) {
    std::fprintf(err, "buzzmote-sim: the program failed: %s\n", e.what());
    code = 1;
  }

  int status = code;
  if (recording) {
    // Capture paints only times strictly below its bound, so Now() + 1 also takes a frame due
    // exactly now. For example, at Now() = 1000 and 30 fps, frame 30 (time 1000) is painted.
    recording->Capture(desk, desk.Now() + 1);
    if (auto e = recording->Finish()) status = fail(*e);
  }
  if (!o.registry.empty()) {
    if (auto e = regfile::SaveFile(o.registry, desk.Registry())) status = fail(*e);
  }
  // Traced after the registry is saved, so the code includes that failure. A trace failure found
  // just below cannot appear in this event.
  desk.TraceEvent("exit", {platform::TraceField::Int("code", status)});
  // Both the final flush and any earlier short fwrite count as a failed trace.
  if (trace && (std::fflush(trace) != 0 || desk.TraceFailed())) {
    status = fail((o.trace == "-" ? std::string("standard output") : o.trace) +
                  ": the trace could not be written");
  }
  return status;
}

}  // namespace buzzmote::sim
