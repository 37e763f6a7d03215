// Failures travel as exceptions that carry the message the user sees.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace buzzmote {

// A failure of the program, reported by the application's error handler.
// `kind` is what the start-up report names as the exception's class.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, std::string_view kind = "Exception");
  const std::string& Kind() const { return kind_; }
  // Where it was raised, as an offset into the program image.
  std::uintptr_t Address() const { return address_; }

 private:
  std::string kind_;
  std::uintptr_t address_;
};

// The kind of the error a timer raises when the system has no timer left.
inline constexpr std::string_view kOutOfResources = "EOutOfResources";

// Formats a message with one %s, as the program's message texts have.
std::string Format(std::string_view pattern, std::string_view arg);

// The system's text for a failure, as a message box shows it: at most 256
// characters, without trailing spaces, control characters or full stops.
std::string SystemErrorText(std::string text);

// Ends the process with an exit code once the stack has unwound to the entry,
// which then finalises the application. Deliberately not an Error, so that no
// event handler's error report swallows it.
struct Halt {
  int exitCode;
};

}  // namespace buzzmote
