// The registry as the program sees it through the platform.
#include <gtest/gtest.h>

#include "tests/sim/recording_sink.h"

namespace buzzmote::sim {
namespace {

using platform::RegType;
using platform::RegValue;

// Builds a REG_DWORD value from the four bytes of v as they lie in memory.
RegValue Dword(std::uint32_t v) {
  return {RegType::Dword, std::string(reinterpret_cast<const char*>(&v), 4)};
}

// Value names match regardless of case. STARTUP is read back as StartUp, and writing Startup
// replaces the one value but keeps the first spelling. The key is also found by its all-lowercase
// full path, and the trace prints the DWORD as the decimal number 1.
TEST(Registry, NamesWithoutCaseKeepTheFirstSpelling) {
  Desktop desk;
  desk.KeepTrace();
  platform::RegKey key = desk.RegCreateKey("Software\\BuzzmotePro", platform::RegAccess::Write);
  ASSERT_TRUE(key);
  ASSERT_TRUE(desk.RegSetValue(key, "STARTUP", Dword(2)));
  auto read = desk.RegQueryValue(key, "StartUp");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->data, Dword(2).data);
  ASSERT_TRUE(desk.RegSetValue(key, "Startup", Dword(1)));
  const regfile::Key* k = desk.Registry().Find("hkey_current_user\\software\\buzzmotepro");
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(k->values.size(), 1u);
  EXPECT_EQ(k->values[0].name, "STARTUP");  // Windows keeps the stored spelling
  EXPECT_EQ(k->values[0].data.data, Dword(1).data);
  EXPECT_EQ(
      desk.TraceLines().back(),
      R"({"t":0,"ev":"regset","key":"HKEY_CURRENT_USER\\Software\\BuzzmotePro","name":"STARTUP","type":"REG_DWORD","value":1})");
}

// Creating the same key twice with different case gives two different handles to one key. Closing
// a handle makes reads and writes through it fail while the key stays. The stored path keeps the
// first spelling and gets the HKEY_CURRENT_USER root in front.
TEST(Registry, KeysOpenWithoutCaseAndStayCreated) {
  Desktop desk;
  platform::RegKey a = desk.RegCreateKey("Software\\BuzzmotePro", platform::RegAccess::Write);
  platform::RegKey b = desk.RegCreateKey("SOFTWARE\\buzzmotepro", platform::RegAccess::Write);
  EXPECT_NE(a, b);
  desk.RegSetValue(a, "Flies", Dword(12));
  EXPECT_TRUE(desk.RegQueryValue(b, "flies"));
  desk.RegCloseKey(a);
  EXPECT_FALSE(desk.RegQueryValue(a, "Flies"));  // a closed handle reads nothing
  EXPECT_FALSE(desk.RegSetValue(a, "Flies", Dword(1)));
  EXPECT_EQ(desk.Registry().Keys().size(), 1u);
  EXPECT_EQ(desk.Registry().Keys()[0].path, "HKEY_CURRENT_USER\\Software\\BuzzmotePro");
}

TEST(Registry, TraceShowsEachTypeAsItReads) {
  Desktop desk;
  desk.KeepTrace();
  platform::RegKey run = desk.RegCreateKey("Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                           platform::RegAccess::Write);
  // The explicit '\0' makes the string data end in a terminator. The trace below shows the text
  // without it.
  std::string path = std::string(Desktop::kModulePath) + '\0';
  desk.RegSetValue(run, "BuzzmotePro", {RegType::Sz, path});
  // The trace shows binary data as comma-separated hex bytes. A DWORD value that is not four bytes
  // long is shown as a hex string rather than a number.
  desk.RegSetValue(run, "Bin", {RegType::Binary, std::string("\x01\xff", 2)});
  desk.RegSetValue(run, "Short", {RegType::Dword, std::string("\x05", 1)});
  // A delete is traced with the type and data of the value it removed.
  desk.RegDeleteValue(run, "BuzzmotePro");
  desk.RegDeleteValue(run, "BuzzmotePro");  // gone: nothing to trace
  const std::string key =
      R"("key":"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run")";
  EXPECT_EQ(
      desk.TraceLines(),
      (std::vector<std::string>{
          R"({"t":0,"ev":"regset",)" + key +
              R"(,"name":"BuzzmotePro","type":"REG_SZ","value":"C:\\Program Files\\Buzzmote\\Buzzmote.exe"})",
          R"({"t":0,"ev":"regset",)" + key +
              R"(,"name":"Bin","type":"REG_BINARY","value":"01,ff"})",
          R"({"t":0,"ev":"regset",)" + key + R"(,"name":"Short","type":"REG_DWORD","value":"05"})",
          R"({"t":0,"ev":"regdel",)" + key +
              R"(,"name":"BuzzmotePro","type":"REG_SZ","value":"C:\\Program Files\\Buzzmote\\Buzzmote.exe"})"}));
}

// While the RegistryWrite fault is on, a write returns false, the old data stays and no trace line
// is added. Only the first write's line exists. Clearing the fault makes writes succeed again.
TEST(Registry, RefusedWritesChangeNothing) {
  Desktop desk;
  desk.KeepTrace();
  platform::RegKey key = desk.RegCreateKey("Software\\BuzzmotePro", platform::RegAccess::Write);
  desk.RegSetValue(key, "OnTop", Dword(1));
  desk.SetFault(Fault::RegistryWrite, true);
  EXPECT_FALSE(desk.RegSetValue(key, "OnTop", Dword(0)));
  EXPECT_EQ(desk.RegQueryValue(key, "OnTop")->data, Dword(1).data);
  EXPECT_EQ(desk.TraceLines().size(), 1u);
  desk.SetFault(Fault::RegistryWrite, false);
  EXPECT_TRUE(desk.RegSetValue(key, "OnTop", Dword(0)));
}

}  // namespace
}  // namespace buzzmote::sim
