/*
 * Checks how LoadSettings and SaveSettings move the three switches and the fly count between a
 * SettingsControls implementation and the settings key of a FakeOs, and how RunCommand builds the
 * start-up command. Controls keeps the switches in a map and the count in a CountField, so each
 * test can set its inputs and read the results directly. Loading reports each rejected value as a
 * message and goes on with the rest. Saving writes the four values, flushes them, then sets or
 * deletes the Run value, and throws an Error at the first refusal. Every parameterised test also
 * requires that each key opened is closed again.
 */
#include "core/main/settings_store.h"

#include <gtest/gtest.h>

#include <map>

#include "core/component/error.h"
#include "core/main/count_field.h"
#include "tests/main/fake_os.h"

namespace buzzmote::main {
namespace {

using fakes::Dword;
using fakes::FakeOs;
using platform::RegType;

// The controls as created: all three switches on, five flies.
struct Controls : SettingsControls {
  // Checked uses at(), so asking for a switch not in the map throws; SetChecked inserts or
  // overwrites.
  std::map<Switch, bool> switches{
      {Switch::FlyAway, true}, {Switch::Startup, true}, {Switch::OnTop, true}};
  // The count is kept as text, so a save can read typed text that has not been clamped yet.
  CountField count{"5"};

  bool Checked(Switch which) const override { return switches.at(which); }
  void SetChecked(Switch which, bool checked) override { switches[which] = checked; }
  // Value() on the text is what SaveSettings stores, so "150" saves as 150 and unreadable text
  // such as "abc" saves as 1.
  int Count() const override { return count.Value(); }
  // SetValue is where a loaded count gets clamped: 0 and -3 show as "1", and 150 shows as "99".
  void SetCount(long long value) override { count.SetValue(value); }
};

// One value to plant in the fake registry before loading: its name, its type and its raw bytes.
struct Stored {
  const char* name;
  RegType type;
  std::string data;
};

// One load scenario: the values planted, the three switches and the count text expected
// afterwards, and the single message expected, if any.
struct LoadCase {
  const char* what;
  std::vector<Stored> stored;
  bool flyAway, startup, onTop;
  const char* count;
  const char* error;  // nullptr: loads
};

// Registry text carries its terminating NUL, so Sz("abc") is 4 bytes and Sz("") is 1 byte; the
// load cases depend on these sizes.
std::string Sz(const char* text) {
  return std::string(text) + '\0';
}

class LoadSettingsTest : public ::testing::TestWithParam<LoadCase> {};

// A fresh fake and fresh Controls per case, so every switch starts on and the count starts at "5"
// unless a planted value changes it.
TEST_P(LoadSettingsTest, PutsStoredValuesIntoTheControls) {
  const LoadCase& c = GetParam();
  FakeOs os;
  for (const Stored& s : c.stored)
    os.Store(std::string(kSettingsKey), s.name, s.type, s.data);
  Controls controls;
  // LoadSettings returns its complaints instead of throwing, so a failed case still lets the
  // control checks below run.
  std::vector<std::string> failures = LoadSettings(os, controls);
  if (c.error) {
    EXPECT_EQ(failures, std::vector<std::string>{c.error});
  } else {
    EXPECT_TRUE(failures.empty()) << failures.front();
  }
  EXPECT_EQ(controls.switches[Switch::FlyAway], c.flyAway);
  EXPECT_EQ(controls.switches[Switch::Startup], c.startup);
  EXPECT_EQ(controls.switches[Switch::OnTop], c.onTop);
  EXPECT_EQ(controls.count.Text(), c.count);
  // Whether a load succeeds or fails, the key it opened must be closed.
  EXPECT_EQ(os.OpenKeys(), 0u) << "the key stays open";
  // The first start leaves an empty key behind.
  EXPECT_TRUE(os.registry.contains("software\\buzzmotepro"));
}

// Size is checked before type. Data of up to 4 bytes with the wrong type gives "Invalid data
// type": Sz("abc") is 4 bytes, Sz("") is 1, and a 4-byte Binary value also counts. Anything longer
// gives "Failed to get data": Sz("abcd") is 5 bytes, a Qword is 8 and a long Dword is 5. Any
// non-zero DWORD reads as on. A 1-byte DWORD 0x0c reads as 12. 0xFFFFFFFF lands at 1, like a
// negative count, not at 99. Names match in any case, and a message spells the name the program's
// way ('StartUp').
INSTANTIATE_TEST_SUITE_P(
    Registry, LoadSettingsTest,
    ::testing::Values(
        LoadCase{"NoValues", {}, true, true, true, "5", nullptr},
        LoadCase{"AllOff",
                 {{"FlyAway", RegType::Dword, Dword(0)},
                  {"Startup", RegType::Dword, Dword(0)},
                  {"OnTop", RegType::Dword, Dword(0)},
                  {"Flies", RegType::Dword, Dword(12)}},
                 false,
                 false,
                 false,
                 "12",
                 nullptr},
        LoadCase{"AnyNonZeroIsOn",
                 {{"FlyAway", RegType::Dword, Dword(2)}},
                 true,
                 true,
                 true,
                 "5",
                 nullptr},
        LoadCase{"NameInOtherCase",
                 {{"STARTUP", RegType::Dword, Dword(0)}},
                 true,
                 false,
                 true,
                 "5",
                 nullptr},
        LoadCase{
            "FliesZero", {{"Flies", RegType::Dword, Dword(0)}}, true, true, true, "1", nullptr},
        LoadCase{"FliesNegative",
                 {{"Flies", RegType::Dword, Dword(-3)}},
                 true,
                 true,
                 true,
                 "1",
                 nullptr},
        LoadCase{
            "FliesAbove", {{"Flies", RegType::Dword, Dword(150)}}, true, true, true, "99", nullptr},
        LoadCase{"FliesMax",
                 {{"Flies", RegType::Dword, Dword(0xFFFFFFFF)}},
                 true,
                 true,
                 true,
                 "1",
                 nullptr},
        LoadCase{"ShortDwordIsZeroExtended",
                 {{"Flies", RegType::Dword, std::string("\x0c", 1)}},
                 true,
                 true,
                 true,
                 "12",
                 nullptr},
        LoadCase{"TextOfThree",
                 {{"Flies", RegType::Sz, Sz("abc")}},
                 true,
                 true,
                 true,
                 "5",
                 "Invalid data type for 'Flies'"},
        LoadCase{"TextOfFour",
                 {{"Flies", RegType::Sz, Sz("abcd")}},
                 true,
                 true,
                 true,
                 "5",
                 "Failed to get data for 'Flies'"},
        LoadCase{"EmptyText",
                 {{"Flies", RegType::Sz, Sz("")}},
                 true,
                 true,
                 true,
                 "5",
                 "Invalid data type for 'Flies'"},
        LoadCase{"FourBinaryBytes",
                 {{"OnTop", RegType::Binary, Dword(0)}},
                 true,
                 true,
                 true,
                 "5",
                 "Invalid data type for 'OnTop'"},
        LoadCase{"BigEndianDword",
                 {{"OnTop", RegType::DwordBigEndian, Dword(0)}},
                 true,
                 true,
                 true,
                 "5",
                 "Invalid data type for 'OnTop'"},
        LoadCase{"Qword",
                 {{"Flies", RegType::Qword, std::string(8, '\0')}},
                 true,
                 true,
                 true,
                 "5",
                 "Failed to get data for 'Flies'"},
        LoadCase{"LongDword",
                 {{"FlyAway", RegType::Dword, std::string(5, '\0')}},
                 true,
                 true,
                 true,
                 "5",
                 "Failed to get data for 'FlyAway'"},
        // The message names the value as the program asks for it.
        LoadCase{"NamedAsAsked",
                 {{"STARTUP", RegType::Sz, Sz("x")}},
                 true,
                 true,
                 true,
                 "5",
                 "Invalid data type for 'StartUp'"},
        // A bad value keeps only its own setting at the default; the values
        // after it load as stored.
        LoadCase{"OnlyTheBadValueKeepsItsDefault",
                 {{"FlyAway", RegType::Dword, Dword(0)},
                  {"StartUp", RegType::Sz, Sz("x")},
                  {"OnTop", RegType::Dword, Dword(0)},
                  {"Flies", RegType::Dword, Dword(42)}},
                 false,
                 true,
                 false,
                 "42",
                 "Invalid data type for 'StartUp'"}),
    [](const auto& info) { return info.param.what; });

// Sz("on") is 3 bytes and so has the wrong type, while Sz("forty-two") is 10 bytes and fails the
// read; the two messages keep that order, and the good values between them still load.
TEST(LoadSettingsTest, EveryBadValueIsToldInTheOrderRead) {
  FakeOs os;
  const std::string key(kSettingsKey);
  os.Store(key, "FlyAway", RegType::Sz, Sz("on"));
  os.Store(key, "OnTop", RegType::Dword, Dword(0));
  os.Store(key, "Startup", RegType::Dword, Dword(0));
  os.Store(key, "Flies", RegType::Sz, Sz("forty-two"));
  Controls controls;
  EXPECT_EQ(LoadSettings(os, controls),
            (std::vector<std::string>{"Invalid data type for 'FlyAway'",
                                      "Failed to get data for 'Flies'"}));
  // FlyAway keeps its default, on, because its value was rejected, while OnTop and Startup take
  // their stored 0.
  EXPECT_TRUE(controls.switches[Switch::FlyAway]);
  EXPECT_FALSE(controls.switches[Switch::OnTop]);
  EXPECT_FALSE(controls.switches[Switch::Startup]);
  EXPECT_EQ(controls.count.Text(), "5");
}

// The planted 12 is never read, because the fake refuses to open any key; the count stays at "5".
TEST(LoadSettingsTest, AKeyThatCannotBeOpenedLeavesTheDefaults) {
  FakeOs os;
  os.Store(std::string(kSettingsKey), "Flies", RegType::Dword, Dword(12));
  os.refuseKeys = true;
  Controls controls;
  // The returned messages are not checked here; only the untouched defaults are.
  LoadSettings(os, controls);
  EXPECT_EQ(controls.count.Text(), "5");
}

// One save scenario: the control states, the module path given to the fake, the write calls
// expected in order, the DWORD expected in Flies, and the expected Run data, or nullopt when the
// Run value must be gone.
struct SaveCase {
  const char* what;
  bool flyAway, startup, onTop;
  const char* count;
  const char* modulePath;
  std::vector<std::string> writes;  // in order
  std::uint32_t flies;
  std::optional<std::string> run;  // the Run value's data afterwards
};

class SaveSettingsTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveSettingsTest, WritesTheControlsAndTheStartUpEntry) {
  const SaveCase& c = GetParam();
  FakeOs os;
  os.moduleFileName = c.modulePath;
  // A stale Run value is planted first, so each case shows it either replaced or deleted.
  os.Store(std::string(kRunKey), "BuzzmotePro", RegType::Sz, Sz("old"));
  Controls controls;
  controls.switches = {
      {Switch::FlyAway, c.flyAway}, {Switch::Startup, c.startup}, {Switch::OnTop, c.onTop}};
  // SetText puts the raw text in, bypassing the clamping SetValue does.
  controls.count.SetText(c.count);
  SaveSettings(os, controls);

  // Opens, reads and closes are dropped, leaving only the sets, deletes and the flush, whose order
  // each case pins.
  std::vector<std::string> writes;
  for (const std::string& call : os.calls)
    if (call.starts_with("regset ") || call.starts_with("regdel ") || call == "regflush")
      writes.push_back(call);
  EXPECT_EQ(writes, c.writes);
  std::string key(kSettingsKey);
  // Dword(bool) gives the stored form of a switch, 0 or 1.
  EXPECT_EQ(os.Stored(key, "FlyAway")->data, Dword(c.flyAway));
  EXPECT_EQ(os.Stored(key, "OnTop")->data, Dword(c.onTop));
  EXPECT_EQ(os.Stored(key, "Startup")->data, Dword(c.startup));
  EXPECT_EQ(os.Stored(key, "Flies")->data, Dword(c.flies));
  EXPECT_EQ(os.Stored(key, "Flies")->type, RegType::Dword);
  std::optional<platform::RegValue> run = os.Stored(std::string(kRunKey), "BuzzmotePro");
  // ASSERT rather than EXPECT, so *c.run and run-> below are only reached when both sides agree
  // the value exists.
  ASSERT_EQ(run.has_value(), c.run.has_value());
  if (run) {
    EXPECT_EQ(run->type, RegType::Sz);
    EXPECT_EQ(run->data, *c.run);
  }
  EXPECT_EQ(os.OpenKeys(), 0u);
}

// The four values reach the store together, before the Run entry.
const std::vector<std::string> kAllWritten = {"regset FlyAway", "regset OnTop",
                                              "regset Startup", "regset Flies",
                                              "regflush",       "regset BuzzmotePro"};
// When Startup is off, the Run value is deleted instead of set, and it still comes after the
// flush.
const std::vector<std::string> kRunDeleted = {"regset FlyAway", "regset OnTop",
                                              "regset Startup", "regset Flies",
                                              "regflush",       "regdel BuzzmotePro"};

// CountNegative: "-3" is stored as its 32-bit two's complement, 0xFFFFFFFD. CountUnreadable: "abc"
// is stored as 1. A path with a blank is stored wrapped in double quotes.
INSTANTIATE_TEST_SUITE_P(
    Registry, SaveSettingsTest,
    ::testing::Values(SaveCase{"Defaults", true, true, true, "5", "C:\\Buzzmote\\Buzzmote.exe",
                               kAllWritten, 5, Sz("C:\\Buzzmote\\Buzzmote.exe")},
                      SaveCase{"AllOff", false, false, false, "12", "C:\\Buzzmote\\Buzzmote.exe",
                               kRunDeleted, 12, std::nullopt},
                      // The count is saved as it reads: typed and not yet clamped.
                      SaveCase{"CountAsTyped", true, true, true, "150", "/usr/bin/buzzmote",
                               kAllWritten, 150, Sz("/usr/bin/buzzmote")},
                      SaveCase{"CountNegative", true, true, true, "-3", "/usr/bin/buzzmote",
                               kAllWritten, 0xFFFFFFFD, Sz("/usr/bin/buzzmote")},
                      SaveCase{"CountUnreadable", true, true, true, "abc", "/usr/bin/buzzmote",
                               kAllWritten, 1, Sz("/usr/bin/buzzmote")},
                      // A path with a blank is quoted, or the system would run "C:\Program".
                      SaveCase{"PathWithBlank", true, true, true, "5",
                               "C:\\Program Files\\Buzzmote\\Buzzmote.exe", kAllWritten, 5,
                               Sz("\"C:\\Program Files\\Buzzmote\\Buzzmote.exe\"")}),
    [](const auto& info) { return info.param.what; });

// The fresh fake has no Run value, so the delete finds nothing. Registry key paths are stored in
// lower case. at() also requires the Run key itself to exist, empty, afterwards.
TEST(SaveSettingsTest, DeletingAMissingRunValueChangesNothingElse) {
  FakeOs os;
  Controls controls;
  controls.switches[Switch::Startup] = false;
  SaveSettings(os, controls);
  EXPECT_FALSE(os.Stored(std::string(kRunKey), "BuzzmotePro"));
  EXPECT_TRUE(os.registry.at("software\\microsoft\\windows\\currentversion\\run").empty());
}

// Four values afterwards means the old "STARTUP" was overwritten under the name "Startup" instead
// of a fifth value being added beside it.
TEST(SaveSettingsTest, OverwritesAValueNamedInOtherCase) {
  FakeOs os;
  os.Store(std::string(kSettingsKey), "STARTUP", RegType::Dword, Dword(1));
  Controls controls;
  controls.switches[Switch::Startup] = false;
  SaveSettings(os, controls);
  auto& values = os.registry.at("software\\buzzmotepro");
  EXPECT_EQ(values.size(), 4u);
  EXPECT_EQ(os.Stored(std::string(kSettingsKey), "Startup")->data, Dword(0));
}

// One refusal scenario: which fake switch refuses, the system's reason text, the exact message
// expected, and the regset calls that must have gone through before the refusal.
struct RefusedCase {
  const char* what;
  bool refuseKeys;
  const char* refuseWriteOf;
  bool refuseFlush;
  const char* reason;  // what the system says of the refusal
  const char* error;
  std::vector<std::string> written;
};

class SaveRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

// Every case must throw an Error of kind "ERegistryException"; reaching ADD_FAILURE means the save
// went through.
TEST_P(SaveRefusedTest, StopsAtTheFirstRefusedWrite) {
  const RefusedCase& c = GetParam();
  FakeOs os;
  os.refuseKeys = c.refuseKeys;
  os.refuseWriteOf = c.refuseWriteOf;
  os.refuseFlushes = c.refuseFlush;
  // lastError is the text the fake reports as the system's reason; an empty reason yields a
  // message with no ": ..." part.
  os.lastError = c.reason;
  Controls controls;
  try {
    SaveSettings(os, controls);
    ADD_FAILURE() << "saved";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), c.error);
    EXPECT_EQ(e.Kind(), "ERegistryException");
  }
  // The refused write itself is not in the list. A refusal at Startup leaves only FlyAway and
  // OnTop, and a refusal at the Run value leaves all four settings.
  EXPECT_EQ(os.CallsStartingWith("regset "), c.written);
  EXPECT_EQ(os.OpenKeys(), 0u);
}

// A refused key open names FlyAway, the first value saved, and writes nothing. A refused flush
// comes after all four sets, still names FlyAway, and keeps a reason with no trailing full stop as
// it is.
INSTANTIATE_TEST_SUITE_P(
    Registry, SaveRefusedTest,
    ::testing::Values(
        RefusedCase{"KeyRefused", true, "", false, "", "Failed to set data for 'FlyAway'", {}},
        // A key that cannot be opened to write says why, as a refused write does.
        RefusedCase{"KeyRefusedWithTheSystemsReason",
                    true,
                    "",
                    false,
                    "Access is denied.\r\n",
                    "Failed to set data for 'FlyAway': Access is denied",
                    {}},
        RefusedCase{
            "FirstWrite", false, "FlyAway", false, "", "Failed to set data for 'FlyAway'", {}},
        RefusedCase{"ThirdWrite",
                    false,
                    "Startup",
                    false,
                    "",
                    "Failed to set data for 'Startup'",
                    {"regset FlyAway", "regset OnTop"}},
        RefusedCase{"RunEntry",
                    false,
                    "BuzzmotePro",
                    false,
                    "",
                    "Failed to set data for 'BuzzmotePro'",
                    {"regset FlyAway", "regset OnTop", "regset Startup", "regset Flies"}},
        // The system's reason follows, without its full stop or line break.
        RefusedCase{"WithTheSystemsReason",
                    false,
                    "FlyAway",
                    false,
                    "Access is denied.\r\n",
                    "Failed to set data for 'FlyAway': Access is denied",
                    {}},
        // The four values are one change: when it cannot be stored, the first
        // of them is named, and the Run entry is not touched.
        RefusedCase{"FlushRefused",
                    false,
                    "",
                    true,
                    "/home/u/.config/BuzzmotePro: Read-only file system",
                    "Failed to set data for 'FlyAway': /home/u/.config/BuzzmotePro: Read-only "
                    "file system",
                    {"regset FlyAway", "regset OnTop", "regset Startup", "regset Flies"}}),
    [](const auto& info) { return info.param.what; });

// Any blank, including a tab, causes quoting; a path without one is returned unchanged.
TEST(RunCommandTest, QuotesOnlyAPathWithABlank) {
  EXPECT_EQ(RunCommand("C:\\Buzzmote\\Buzzmote.exe"), "C:\\Buzzmote\\Buzzmote.exe");
  EXPECT_EQ(RunCommand("C:\\Program Files\\B.exe"), "\"C:\\Program Files\\B.exe\"");
  EXPECT_EQ(RunCommand("/opt/my\tapps/buzzmote"), "\"/opt/my\tapps/buzzmote\"");
}

}  // namespace
}  // namespace buzzmote::main
