// The current user's registry through the Windows desktop: every type of
// value round trips, texts are held as real UTF-16 (what `reg export` and
// other programs see), and a setting stored with the wrong type gives the
// program's own messages, as on the simulated desktop.
#include <optional>
#include <string>

#include "backends/win32/flies.h"
#include "backends/win32/registry.h"
#include "core/component/error.h"
#include "core/main/settings_store.h"
#include "tests/win32/win32_fixture.h"

namespace buzzmote::win32test {
namespace {

using platform::RegType;
using platform::RegValue;

constexpr char kTestKey[] = "Software\\BuzzmoteTest\\苍蝇";

class RegistryTest : public DesktopTest {
 protected:
  RegistryTest() {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\BuzzmoteTest");
    key_ = os_->RegCreateKey(kTestKey, platform::RegAccess::Write);
    reader_ = os_->RegCreateKey(kTestKey, platform::RegAccess::Read);
  }
  ~RegistryTest() override {
    os_->RegCloseKey(reader_);
    os_->RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\BuzzmoteTest");
  }

  // The bytes the registry itself holds for the value, as another program reads them.
  static std::optional<std::wstring> StoredWide(const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\BuzzmoteTest\\苍蝇", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      return std::nullopt;
    DWORD size = 0;
    std::optional<std::wstring> out;
    if (RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      std::wstring text(size / sizeof(wchar_t), L'\0');
      RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size);
      out = text;
    }
    RegCloseKey(key);
    return out;
  }

  platform::RegKey key_;     // opened to write values
  platform::RegKey reader_;  // opened to read them
};

struct RoundTrip {
  const char* label;
  RegType type;
  std::string data;
  const wchar_t* stored;  // what the registry holds for a text type, zeros included
  std::size_t storedLength;
  friend void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.label; }
};

class RegistryRoundTrip : public RegistryTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(RegistryRoundTrip, GivesBackTheTypeAndBytesItWasGiven) {
  const RoundTrip& c = GetParam();
  ASSERT_TRUE(key_);
  ASSERT_TRUE(os_->RegSetValue(key_, "值", RegValue{c.type, c.data}));
  const std::optional<RegValue> back = os_->RegQueryValue(reader_, "值");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->type, c.type);
  EXPECT_EQ(back->data, c.data);
  if (c.stored) {
    EXPECT_EQ(StoredWide(L"值"), std::wstring(c.stored, c.storedLength));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Types, RegistryRoundTrip,
    ::testing::Values(
        RoundTrip{"Text", RegType::Sz, std::string("苍蝇 fly\0", 11), L"苍蝇 fly\0", 7},
        RoundTrip{"TextBeyondTheBasicPlane", RegType::Sz, std::string("🐝\0", 5), L"🐝\0", 3},
        RoundTrip{"ExpandableText", RegType::ExpandSz, std::string("%TEMP%\\蝇\0", 11),
                  L"%TEMP%\\蝇\0", 9},
        RoundTrip{"MultipleTexts", RegType::MultiSz, std::string("一\0二\0\0", 9), L"一\0二\0\0",
                  5},
        RoundTrip{"Number", RegType::Dword, std::string("\x63\0\0\0", 4), nullptr, 0},
        RoundTrip{"BigNumber", RegType::Qword, std::string("\1\2\3\4\5\6\7\x80", 8), nullptr, 0},
        RoundTrip{"Bytes", RegType::Binary, std::string("\xff\0\xfe", 3), nullptr, 0},
        RoundTrip{"Nothing", RegType::Binary, std::string(), nullptr, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RegistryTest, NamesAreFoundWhateverTheirCaseAndMissingOnesAreNot) {
  ASSERT_TRUE(os_->RegSetValue(key_, "Flies", {RegType::Dword, std::string("\5\0\0\0", 4)}));
  EXPECT_TRUE(os_->RegQueryValue(reader_, "FLIES"));
  EXPECT_FALSE(os_->RegQueryValue(reader_, "Flie"));
  os_->RegDeleteValue(key_, "flies");
  EXPECT_FALSE(os_->RegQueryValue(reader_, "Flies"));
}

// Each key is opened with the one right its use needs, and no more.
TEST_F(RegistryTest, AKeyHasOnlyTheRightItWasOpenedWith) {
  const RegValue five{RegType::Dword, std::string("\5\0\0\0", 4)};
  EXPECT_FALSE(os_->RegSetValue(reader_, "Flies", five));
  EXPECT_TRUE(os_->RegSetValue(key_, "Flies", five));
  EXPECT_FALSE(os_->RegQueryValue(key_, "Flies"));
  EXPECT_TRUE(os_->RegQueryValue(reader_, "Flies"));
}

TEST_F(RegistryTest, AClosedKeyReadsNothingAndTakesNothing) {
  const platform::RegKey other = os_->RegCreateKey(kTestKey, platform::RegAccess::Write);
  os_->RegCloseKey(other);
  EXPECT_FALSE(os_->RegSetValue(other, "x", {RegType::Dword, std::string(4, '\0')}));
  EXPECT_FALSE(os_->RegQueryValue(other, "x"));
  EXPECT_FALSE(os_->RegQueryValue(platform::RegKey{}, "x"));
  EXPECT_FALSE(os_->RegFlushKey(other));
  EXPECT_NE(os_->LastErrorText(), SystemErrorText(0));
  EXPECT_TRUE(os_->RegFlushKey(key_));
}

// The program's settings controls, as plain values.
struct Controls : main::SettingsControls {
  bool switches[3] = {true, true, true};
  long long count = 5;
  bool Checked(main::Switch which) const override { return switches[static_cast<int>(which)]; }
  void SetChecked(main::Switch which, bool checked) override {
    switches[static_cast<int>(which)] = checked;
  }
  int Count() const override { return static_cast<int>(count); }
  void SetCount(long long c) override { count = c; }
};

struct TextCase {
  const char* label;
  const wchar_t* text;  // stored as REG_SZ with its zero, as `reg add` stores it
  const char* message;
  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }
};

class FliesStoredAsText : public DesktopTest, public ::testing::WithParamInterface<TextCase> {};

// The messages are those the simulated desktop gives for the same texts: the
// program sees the text in UTF-8, whatever width the registry keeps it in.
TEST_P(FliesStoredAsText, GivesTheProgramsMessageAndKeepsTheDefault) {
  const TextCase& c = GetParam();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\BuzzmotePro", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring text(c.text);
  RegSetValueExW(key, L"Flies", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  Controls controls;
  const std::vector<std::string> failures = main::LoadSettings(*os_, controls);
  RegDeleteValueW(key, L"Flies");
  RegCloseKey(key);
  EXPECT_EQ(failures, std::vector<std::string>{c.message});
  EXPECT_EQ(controls.count, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FliesStoredAsText,
    ::testing::Values(TextCase{"Three", L"abc", "Invalid data type for 'Flies'"},
                      TextCase{"Four", L"abcd", "Failed to get data for 'Flies'"},
                      TextCase{"Empty", L"", "Invalid data type for 'Flies'"},
                      TextCase{"OneChinese", L"蝇", "Invalid data type for 'Flies'"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace buzzmote::win32test
