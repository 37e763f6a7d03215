/*
 * Appends failure text to a small file in a per-user folder under LOCALAPPDATA, and later reads it
 * back once and deletes it. Both functions find the file through NotePath, which also creates its
 * folder, and the File wrapper closes each handle when it leaves scope.
 */
#include "backends/win32/failure_note.h"

#include "backends/win32/system.h"

#include <optional>

#include "backends/win32/text.h"

namespace buzzmote::win32 {
namespace {

// A note is a few lines; a longer file is not one of ours.
constexpr DWORD kMaxNoteBytes = 16 * 1024;

std::optional<std::wstring> NotePath() {
  wchar_t base[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", base, MAX_PATH);
  // GetEnvironmentVariableW returns 0 when the variable is unset, and the needed size when the
  // buffer is too small, so both cases give no path.
  if (n == 0 || n >= MAX_PATH) return std::nullopt;
  std::wstring folder = std::wstring(base, n) + L"\\BuzzmotePro";
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder + L"\\failure.txt";
}

class File {
 public:
  explicit File(HANDLE h) : h_(h) {}
  ~File() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

}  // namespace

void KeepFailureNote(std::string_view text) {
  const std::optional<std::wstring> path = NotePath();
  if (!path) return;
  // OPEN_ALWAYS creates the note if it is absent; FILE_APPEND_DATA puts every write at the end.
  File file(CreateFileW(path->c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size{};
  // Once the note is past 16 KiB, new text is dropped, so repeated failures cannot grow it without
  // bound.
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > kMaxNoteBytes) return;
  std::string line(text);
  line += '\n';
  DWORD written = 0;
  WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::string TakeFailureNote() {
  const std::optional<std::wstring> path = NotePath();
  if (!path) return {};
  std::string text;
  {
    File file(CreateFileW(path->c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return {};
    text.resize(kMaxNoteBytes);
    DWORD read = 0;
    if (!ReadFile(file.get(), text.data(), kMaxNoteBytes, &read, nullptr)) read = 0;
    text.resize(read);
  }
  // The handle closed at the brace above, because the file was opened with no sharing and could
  // not be deleted while open.
  DeleteFileW(path->c_str());
  // Each kept entry ends in a newline; trailing breaks are trimmed so "a\nb\n" comes back as
  // "a\nb".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  // Whatever the file holds is shown as text: bytes that are not UTF-8 come
  // out as replacement characters rather than as anything else.
  return Utf8(Wide(text));
}

}  // namespace buzzmote::win32
