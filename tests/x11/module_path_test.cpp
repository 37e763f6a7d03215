// The program's own path as the autostart entry names it: also when the file
// was replaced or removed while the program ran, as a package upgrade does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/scratch_dir.h"

namespace buzzmote::x11 {
namespace {

namespace fs = std::filesystem;

// Starts `program`, runs `meanwhile` while it waits, and returns what it printed.
template <typename F>
std::string PathReportedBy(const fs::path& program, F meanwhile) {
  int in[2], out[2];
  if (pipe(in) || pipe(out)) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execl(program.c_str(), program.c_str(), nullptr);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  // Once the probe runs, /proc knows it by the file it was started from.
  const fs::path exe = "/proc/" + std::to_string(pid) + "/exe";
  for (int i = 0; i < 200 && fs::read_symlink(exe).filename() != program.filename(); ++i)
    usleep(10'000);
  meanwhile();
  (void)!write(in[1], "go\n", 3);
  close(in[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

class ModulePath : public testing_support::ScratchDir {};

TEST_F(ModulePath, NamesTheInstalledFileNeverADeletedOne) {
  struct Case {
    const char* what;
    const char* file;
    void (*meanwhile)(const fs::path& program);
  };
  const Case cases[] = {
      {"as started", "my apps/buzzmote", [](const fs::path&) {}},
      {"replaced by a new version", "my apps/buzzmote",
       [](const fs::path& p) {
         fs::copy_file(p, p.string() + ".new");
         fs::rename(p.string() + ".new", p);
       }},
      {"removed", "my apps/buzzmote", [](const fs::path& p) { fs::remove(p); }},
      {"really named so", "my apps/buzzmote (deleted)", [](const fs::path&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path program = dir / c.file;
    fs::remove_all(program.parent_path());
    fs::create_directories(program.parent_path());
    fs::copy_file(BUZZMOTE_MODULE_PATH_PROBE, program);
    EXPECT_EQ(PathReportedBy(program, [&] { c.meanwhile(program); }), program.string());
  }
}

}  // namespace
}  // namespace buzzmote::x11
