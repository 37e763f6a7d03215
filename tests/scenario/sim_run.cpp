/*
 * Launches the simulator as a child process inside a fresh scratch folder and gathers what it
 * leaves behind. RunSim writes the script and any registry text into the folder and turns a SimRun
 * into command-line options. It then spawns the simulator through SpawnSim and reads back standard
 * error, the registry file if one exists, and the trace, parsing each trace line into an event.
 * RunSimWith passes the caller's options unchanged, adds a trace file, and returns the raw bytes.
 * Everything is read before the ScratchDir leaves scope, because its destructor deletes the folder
 * with all its files.
 */
#include "tests/scenario/sim_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace buzzmote::scenario {

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string rather than an
// exception.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // An open failure and a write failure both leave the stream bad, so both reach this throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A scratch folder per run, removed however the run ends.
class ScratchDir {
 public:
  ScratchDir() {
    // The pid keeps parallel test processes apart and the counter keeps runs within one process
    // apart: pid 4242's second folder is buzzmote-scenario-4242-2.
    static std::atomic<int> serial{0};
    path_ = fs::temp_directory_path() /
            ("buzzmote-scenario-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    // The error_code overload keeps the destructor from throwing, also while an exception is
    // unwinding.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Copies are deleted, which also suppresses implicit moves, so each folder is removed by exactly
  // one object.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Runs buzzmote-sim with `argv` (its own path first), standard error into
// `errors`; the exit status, or 128 + the signal that ended it.
int SpawnSim(std::vector<std::string> argv, const fs::path& errors, long* peakRssKb) {
  // The pointers point into argv's own strings, which is why argv is taken by value and must stay
  // alive until posix_spawn returns; the list ends with the null entry the exec interface
  // requires.
  std::vector<char*> cargv;
  for (std::string& a : argv)
    cargv.push_back(a.data());
  cargv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard error goes to this file, created or truncated, readable only by its
  // owner.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so the first argument must be a usable path; it reports
  // failure through its return value, not errno.
  int spawned = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + std::string(BUZZMOTE_SIM));

  int status = 0;
  rusage usage{};
  // Blocks until the child ends; wait4 also fills in its resource usage, from which the peak
  // resident size is copied.
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("lost the sim process");

  if (peakRssKb) *peakRssKb = usage.ru_maxrss;
  // A child killed by signal 9 yields 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

SimResult RunSim(const SimRun& run) {
  ScratchDir dir;
  fs::path script = dir.Path() / "script.txt";
  fs::path trace = dir.Path() / "trace.jsonl";
  // The registry path is always passed, even when no file was written, so the sim can create it;
  // it is read back only if it then exists, otherwise result.registry stays nullopt.
  fs::path registry = dir.Path() / "registry.reg";
  fs::path errors = dir.Path() / "stderr.txt";
  WriteAll(script, run.script);
  if (run.registry) WriteAll(registry, *run.registry);

  std::vector<std::string> argv = {BUZZMOTE_SIM,
                                   "--seconds",
                                   std::to_string(run.seconds),
                                   "--seed",
                                   std::to_string(run.seed),
                                   "--script",
                                   script.string(),
                                   "--registry",
                                   registry.string()};
  if (run.trace) {
    argv.push_back("--trace");
    argv.push_back(trace.string());
  }
  // Zero leaves the option out.
  if (run.msgboxMs) {
    argv.push_back("--msgbox-ms");
    argv.push_back(std::to_string(run.msgboxMs));
  }
  for (const std::string& fault : run.faults) {
    argv.push_back("--fault");
    argv.push_back(fault);
  }
  // Extra options go after the faults and before --args, which stays last.
  argv.insert(argv.end(), run.options.begin(), run.options.end());
  if (!run.args.empty()) {
    argv.push_back("--args");
    argv.push_back(run.args);
  }
  SimResult result;
  result.exitCode = SpawnSim(argv, errors, &result.peakRssKb);
  // Read here, while the scratch folder still exists.
  result.errors = ReadAll(errors);
  if (fs::exists(registry)) result.registry = ReadAll(registry);
  if (run.trace) {
    result.traceText = ReadAll(trace);
    std::istringstream lines(result.traceText);
    // Blank lines are skipped; any other line that is not a flat JSON object aborts the run with
    // an exception naming it.
    for (std::string line; std::getline(lines, line);) {
      if (line.empty()) continue;
      std::optional<TraceEvent> event = ParseTraceLine(line);
      if (!event) throw std::runtime_error("not a trace line: " + line);
      result.events.push_back(std::move(*event));
    }
  }
  return result;
}

// Adds only the trace option to what the caller gives, does not ask for the peak size, and leaves
// the trace unparsed; a trace the sim never wrote reads as empty.
SimOutput RunSimWith(const std::vector<std::string>& options) {
  ScratchDir dir;
  const fs::path trace = dir.Path() / "trace.jsonl";
  const fs::path errors = dir.Path() / "stderr.txt";
  std::vector<std::string> argv = {BUZZMOTE_SIM};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("--trace");
  argv.push_back(trace.string());
  SimOutput out;
  out.exitCode = SpawnSim(argv, errors, nullptr);
  out.errors = ReadAll(errors);
  out.trace = ReadAll(trace);
  return out;
}

}  // namespace buzzmote::scenario
