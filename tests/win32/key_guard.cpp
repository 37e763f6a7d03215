// key_guard deny|allow: the settings key as a policy or security software
// leaves it. "deny": everyone may read its values, nobody may write them.
// "allow": everyone may do anything with it again. Exit status 0 when done.
#include "backends/win32/system.h"

#include <sddl.h>

#include <cstdio>
#include <string_view>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: key_guard deny|allow\n", stderr);
    return 2;
  }
  const std::wstring_view mode = argv[1];
  // Protected, so that nothing is inherited from the parent key.
  const wchar_t* sddl = mode == L"deny" ? L"D:P(A;;KR;;;WD)" : L"D:P(A;;KA;;;WD)";
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) {
    std::fprintf(stderr, "key_guard: bad descriptor (%lu)\n", GetLastError());
    return 1;
  }
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\BuzzmotePro", 0, nullptr, 0,
                                   READ_CONTROL | WRITE_DAC, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd);
    RegCloseKey(key);
  }
  LocalFree(sd);
  if (status != ERROR_SUCCESS) {
    std::fprintf(stderr, "key_guard: %ld\n", static_cast<long>(status));
    return 1;
  }
  return 0;
}
