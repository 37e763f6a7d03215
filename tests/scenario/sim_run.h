// Runs buzzmote-sim as its own process, the way a test or a bug report
// would, and collects what it left behind.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/scenario/trace_line.h"

namespace buzzmote::scenario {

struct SimRun {
  std::string args;                     // --args; empty: none
  std::optional<std::string> registry;  // .reg text in; nullopt: no file yet
  std::string script;
  int seconds = 10;
  int seed = 1;
  bool trace = true;
  int msgboxMs = 0;                  // how long a message box stays open
  std::vector<std::string> faults;   // on from before start-up
  std::vector<std::string> options;  // more of buzzmote-sim's options, as given
};

struct SimResult {
  int exitCode = -1;
  std::vector<TraceEvent> events;
  std::string traceText;                // the trace file, byte for byte
  std::optional<std::string> registry;  // the .reg file as written back
  std::string errors;                   // standard error
  long peakRssKb = 0;                   // the process's peak resident size
};

SimResult RunSim(const SimRun& run);

// A run with the options as given, traced: the trace's bytes as written.
struct SimOutput {
  int exitCode = -1;
  std::string trace;
  std::string errors;
};
SimOutput RunSimWith(const std::vector<std::string>& options);

}  // namespace buzzmote::scenario
