/*
 * Answers the command line before any display is open. Text goes to standard output, or to
 * standard error after the program's name, and is flushed at once. OpenConsole wraps the arguments
 * in a Terminal console whose methods forward to these free functions.
 */
#include "backends/x11/terminal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "backends/x11/process.h"
#include "backends/x11/x11.h"

namespace buzzmote::x11 {

namespace {

void Write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  // A text that already ends in a newline gets no second one; an empty text becomes one empty
  // line.
  if (!text.ends_with('\n')) std::fputc('\n', stream);
  // Flushing after each text keeps stdout and stderr lines in the order they were written, even
  // when either goes to a file or a pipe.
  std::fflush(stream);
}

}  // namespace

void WriteOutput(platform::OutputStream stream, std::string_view text) {
  if (stream == platform::OutputStream::Out) {
    Write(stdout, text);
    return;
  }
  std::fputs("buzzmote: ", stderr);
  Write(stderr, text);
}

std::string UsageNotes() {
  return "Environment:\n"
         "  BUZZMOTE_PLATFORM=x11|wayland  the way the flies go, forced: X windows on\n"
         "                   DISPLAY, or layer surfaces of WAYLAND_DISPLAY's compositor.\n"
         "                   Unset: layer surfaces where the compositor offers them,\n"
         "                   else X windows (through Xwayland on GNOME).\n"
         "  BUZZMOTE_VERBOSE=1  as --verbose, for a launcher or the session's autostart.\n"
         "\n"
         "Settings: $XDG_CONFIG_HOME/BuzzmotePro/registry.reg (default ~/.config),\n"
         "written when the program ends; start with the session:\n"
         "$XDG_CONFIG_HOME/autostart/BuzzmotePro.desktop.\n";
}

bool VerboseWanted() {
  const char* value = std::getenv("BUZZMOTE_VERBOSE");
  // Unset, empty or "0" means no; any other value, even "false", means yes.
  return value && *value && std::strcmp(value, "0") != 0;
}

namespace {

// The terminal alone, before any display: what --help and --version need.
class Terminal final : public platform::Console {
 public:
  explicit Terminal(std::string commandLine) : commandLine_(std::move(commandLine)) {}
  std::string CommandLine() override { return commandLine_; }
  void WriteOutput(platform::OutputStream stream, std::string_view text) override {
    x11::WriteOutput(stream, text);
  }
  std::string UsageNotes() override { return x11::UsageNotes(); }

 private:
  std::string commandLine_;
};

}  // namespace

std::unique_ptr<platform::Console> OpenConsole(int argc, char** argv) {
  // Every argument is copied into a string, argv[0] included, before being handed to
  // CommandLineFromArgs.
  std::vector<std::string> args(argv, argv + argc);
  return std::make_unique<Terminal>(CommandLineFromArgs(args));
}

}  // namespace buzzmote::x11
