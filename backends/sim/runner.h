// One run of buzzmote-sim: the desktop set up from the options, the program
// run on it, and what it leaves behind (trace, recording, registry file).
#pragma once

#include <cstdio>
#include <functional>

#include "backends/sim/desktop.h"
#include "backends/sim/run_options.h"

namespace buzzmote::sim {

// The program: runs on the desktop and returns its exit code. When virtual
// time runs out a TimeUp passes through it, and the run counts as killed
// from outside: exit code 0, the registry as the program left it.
using Program = std::function<int(Desktop&)>;

// Returns the exit status of buzzmote-sim: the program's exit code, or 2 when
// a file cannot be read or written (messages go to `err`). Standard output
// is `out`, where "--trace -" writes.
int RunSimulation(const RunOptions& options, const Program& program, std::FILE* out,
                  std::FILE* err);

}  // namespace buzzmote::sim
