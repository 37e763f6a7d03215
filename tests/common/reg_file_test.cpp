// .reg text: reading what the registry editor writes, writing what it reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "backends/common/reg_file.h"
#include "backends/common/utf8.h"

namespace buzzmote::regfile {
namespace {

using platform::RegType;
using platform::RegValue;

// Used in mixed case below, while lookups elsewhere use lower case, because key paths are matched
// without regard to case.
constexpr const char* kCu = "HKEY_CURRENT_USER\\Software\\BuzzmotePro";

// Turns a parse error into a non-fatal failure that reports the line and message. It returns an
// empty Hive so the test goes on and fails on its later checks.
Hive Read(std::string_view text) {
  auto parsed = Parse(text);
  if (auto* e = std::get_if<ParseError>(&parsed)) {
    ADD_FAILURE() << "line " << e->line << ": " << e->message;
    return {};
  }
  return std::get<Hive>(std::move(parsed));
}

// Format yields text at index 0 or a message at index 1. On a message the check fails and an empty
// string comes back.
std::string Write(const Hive& hive) {
  auto text = Format(hive);
  EXPECT_EQ(text.index(), 0u);
  return text.index() == 0 ? std::get<0>(text) : std::string();
}

// Each int is narrowed to a char, so 255 becomes the byte 0xff.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b)
    s += static_cast<char>(c);
  return s;
}

TEST(RegFile, ReadsWhatTheEditorWrites) {
  // The input uses CRLF line ends, a comment, a case-variant duplicate name, escapes, a continued
  // hex line, a value set then deleted, and a key deleted together with its child.
  Hive hive = Read(
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; settings of the flies\r\n"
      "[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\r\n"
      "\"Flies\"=dword:0000000C\r\n"
      "\"FLIES\"=dword:0000000d\r\n"
      "\"Path\"=\"C:\\\\Program Files\\\\a \\\"b\\\"\"\r\n"
      "@=hex:01,ff,\\\r\n"
      "  00\r\n"
      "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
      "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
      "\"Q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
      "\"None\"=hex(0):\r\n"
      "\"Gone\"=dword:1\r\n"
      "\"Gone\"=-\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Old]\r\n"
      "[HKEY_CURRENT_USER\\Software\\Old\\Child]\r\n"
      "[-HKEY_CURRENT_USER\\Software\\Old]\r\n");
  // The [-...] line removes Old and also Old\Child, leaving only the BuzzmotePro key.
  ASSERT_EQ(hive.Keys().size(), 1u);
  const Key* k = hive.Find("hkey_current_user\\software\\buzzmotepro");
  ASSERT_NE(k, nullptr);
  // There are seven values, not nine. "FLIES" merges into "Flies" and "Gone" is deleted by its
  // "=-" line.
  ASSERT_EQ(k->values.size(), 7u);
  struct Case {
    const char* name;
    RegType type;
    std::string data;
  } cases[] = {
      {"Flies", RegType::Dword, Bytes({13, 0, 0, 0})},  // first spelling, last data
      {"Path", RegType::Sz, std::string("C:\\Program Files\\a \"b\"") + '\0'},
      {"", RegType::Binary, Bytes({1, 255, 0})},
      {"Expand", RegType::ExpandSz, std::string("%A%") + '\0'},
      {"Multi", RegType::MultiSz, std::string("a\0b\0\0", 5)},
      {"Q", RegType::Qword, Bytes({1, 0, 0, 0, 0, 0, 0, 0})},
      {"None", RegType::None, ""},
  };
  // Values keep the position where their name first appeared, and "@" reads as the empty name.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(k->values[i].name, cases[i].name);
    EXPECT_EQ(k->values[i].data.type, cases[i].type) << cases[i].name;
    EXPECT_EQ(k->values[i].data.data, cases[i].data) << cases[i].name;
  }
}

// Keys come out sorted, with BuzzmotePro ahead of Microsoft, each followed by a blank line. Values
// keep their insertion order, lines end in a bare LF, and an Sz value is written quoted with its
// backslashes doubled and its trailing NUL dropped.
TEST(RegFile, WritesTheEditorsFormat) {
  Hive hive;
  Key& run = hive.Create("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
  run.Set("BuzzmotePro",
          {RegType::Sz, std::string("C:\\Program Files\\Buzzmote\\Buzzmote.exe") + '\0'});
  Key& own = hive.Create(kCu);
  own.Set("FlyAway", {RegType::Dword, Bytes({1, 0, 0, 0})});
  own.Set("Flies", {RegType::Dword, Bytes({0x63, 0, 0, 0})});
  // Thirty bytes wrap after 24: the first line is "@=hex:" plus 24 "7f," groups and a backslash,
  // and the remaining 6 go on a line indented by two spaces.
  own.Set("", {RegType::Binary, std::string(30, '\x7f')});
  EXPECT_EQ(Write(hive),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\n"
            "\"FlyAway\"=dword:00000001\n"
            "\"Flies\"=dword:00000063\n"
            "@=hex:7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,\\\n"
            "  7f,7f,7f,7f,7f,7f\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\n"
            "\"BuzzmotePro\"=\"C:\\\\Program Files\\\\Buzzmote\\\\Buzzmote.exe\"\n"
            "\n");
}

// Each value here must come back with the same type and the same bytes. That includes strings with
// no NUL, with a line break or with bytes that are not UTF-8, and a type number with no name, so
// the writer must pick a form that keeps them exact.
TEST(RegFile, EveryTypeSurvivesARoundTrip) {
  Hive hive;
  Key& k = hive.Create(kCu);
  k.Set("Sz", {RegType::Sz, std::string("设置 \"x\" \\") + '\0'});
  k.Set("SzNoZero", {RegType::Sz, "abc"});
  k.Set("SzTwoLines", {RegType::Sz, std::string("a\nb") + '\0'});
  k.Set("SzGbk", {RegType::Sz, std::string("\xC9\xE8\xD6\xC3") + '\0'});  // not UTF-8
  k.Set("Expand", {RegType::ExpandSz, std::string("%PATH%;\xF0\x9F\xAA\xB0") + '\0'});
  k.Set("Multi", {RegType::MultiSz, std::string("one\0two\0\0", 9)});
  k.Set("Bin", {RegType::Binary, Bytes({0, 1, 2, 255})});
  k.Set("Empty", {RegType::Binary, ""});
  k.Set("Dword", {RegType::Dword, Bytes({0xef, 0xbe, 0xad, 0xde})});
  k.Set("ShortDword", {RegType::Dword, Bytes({5})});
  k.Set("BigEndian", {RegType::DwordBigEndian, Bytes({0, 0, 0, 1})});
  k.Set("Link", {RegType::Link, Bytes({'x', 0})});
  k.Set("Qword", {RegType::Qword, Bytes({1, 2, 3, 4, 5, 6, 7, 8})});
  k.Set("None", {RegType::None, Bytes({9})});
  k.Set("Odd", {static_cast<RegType>(0x1234), Bytes({1})});
  k.Set("", {RegType::Sz, std::string("default") + '\0'});
  k.Set("sz", {RegType::Sz, std::string("again") + '\0'});  // same value as "Sz"
  hive.Create("HKEY_CURRENT_USER\\Software\\BuzzmotePro\\Sub Key");
  hive.Create("HKEY_LOCAL_MACHINE\\Software\\Other");
  Hive back = Read(Write(hive));
  // On failure the message shows the re-written text, so the difference can be seen.
  EXPECT_TRUE(back == hive) << Write(back);
  ASSERT_NE(back.Find(kCu), nullptr);
  EXPECT_EQ(back.Find(kCu)->values[0].name, "Sz");
  EXPECT_EQ(back.Find(kCu)->values[0].data.data, std::string("again") + '\0');
}

TEST(RegFile, ReadsUtf16WithItsByteOrderMark) {
  std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\r\n"
      "\"Name\"=\"设置\"\r\n";
  // "\xFF\xFE" is the UTF-16LE byte-order mark.
  std::string utf16 = "\xFF\xFE";
  // The text is ASCII but for two CJK characters; widen it by hand.
  for (std::size_t i = 0; i < text.size();) {
    // A byte of 0xE0 or more is taken as the lead of a three-byte UTF-8 sequence; every other byte
    // is ASCII and is copied as a code point. For example '\r' becomes the bytes 0D 00.
    auto c = static_cast<unsigned char>(text[i]);
    char32_t cp = c;
    if (c >= 0xE0) {
      // The lead byte gives 4 bits and each continuation byte gives 6, so the 16-bit result fits
      // in one UTF-16 unit.
      cp = (c & 0x0F) << 12 | (text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F);
      i += 3;
    } else {
      ++i;
    }
    // The low byte is written first, as little-endian order requires.
    utf16 += static_cast<char>(cp & 0xFF);
    utf16 += static_cast<char>(cp >> 8);
  }
  Hive hive = Read(utf16);
  ASSERT_NE(hive.Find(kCu), nullptr);
  EXPECT_EQ(hive.Find(kCu)->Find("name")->data.data, std::string("设置") + '\0');
  // The same text as UTF-8 with its three-byte mark must read into an equal hive.
  Hive bom = Read("\xEF\xBB\xBF" + text);
  EXPECT_TRUE(bom == hive);
}

TEST(RegFile, MalformedFilesAreRefusedWithTheLine) {
  const std::string head = "Windows Registry Editor Version 5.00\n\n";
  const std::string key = "[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\n";
  struct Case {
    std::string text;
    int line;
    const char* message;
  } cases[] = {
      {"", 1,
       "not a registry file: the first line must be \"Windows Registry Editor Version 5.00\""},
      {"REGEDIT4\n", 1,
       "not a registry file: the first line must be \"Windows Registry Editor Version 5.00\""},
      {head + "\"Flies\"=dword:1\n", 3, "value before any key"},
      {head + "[-HKEY_CURRENT_USER\\X]\n\"a\"=dword:1\n", 4, "value under a deleted key"},
      {head + "[HKEY_CURRENT_USER\\Software\n", 3, "key line without a closing ]"},
      {head + "[HKEY_WHATEVER\\Software]\n", 3, "unknown root key HKEY_WHATEVER"},
      {head + "[HKEY_CURRENT_USER\\\\Software]\n", 3, "empty part in key name"},
      {head + "[]\n", 3, "empty key name"},
      {head + key + "\"Flies\"=dword:123456789\n", 4, "bad dword (1 to 8 hex digits)"},
      {head + key + "\"Flies\"=dword:\n", 4, "bad dword (1 to 8 hex digits)"},
      {head + key + "\"Flies\"=dword:5 x\n", 4, "unexpected text after the value"},
      {head + key + "\"Flies\"=qword:5\n", 4, "unknown value data"},
      {head + key + "\"Flies\" dword:5\n", 4, "expected = after the value name"},
      {head + key + "\"Flies=dword:5\n", 4, "unterminated string"},
      {head + key + "\"a\"=\"x\\n\"\n", 4, "unknown escape \\n in a string"},
      {head + key + "\"a\"=hex:01,2g\n", 4, "expected a comma between hex bytes"},
      {head + key + "\"a\"=hex:01,\\\n  02,\\\n  zz\n", 6, "bad hex byte"},
      {head + key + "\"a\"=hex:01,\n", 4, "bad hex byte"},
      {head + key + "\"a\"=hex:01,\\\n", 4, "value cut off at the end"},
      {head + key + "\"a\"=hex(2):41,00,00\n", 4, "string data is not UTF-16LE"},
      {head + key + "\"a\"=hex(7):00,d8,00,00\n", 4, "string data is not UTF-16LE"},
      {head + key + "\"a\"=hex(2\n", 4, "expected \"):\" after the value type"},
      {head + key + "Flies=5\n", 4, "not a key, a value or a comment"},
      {head + key + "\"ok\"=dword:1\n\xC9\xE8\n", 5, "text is neither UTF-8 nor UTF-16LE"},
      // What the writer could not write back is refused when read, or the
      // next save of the file would fail.
      {head + key + "\"Fl\x01ies\"=dword:1\n", 4, "value name holds a control character"},
      {head + key + "\"a\tb\"=dword:1\n", 4, "value name holds a control character"},
      {head + key + "\"a\x7f\"=hex:01,\\\n  02\n", 4, "value name holds a control character"},
      {head + "[HKEY_CURRENT_USER\\Software]]\n", 3,
       "key name ends in ] or holds a control character"},
      {head + "[HKEY_CURRENT_USER\\Soft\x1bware]\n", 3,
       "key name ends in ] or holds a control character"},
  };
  // Every case must be refused with exactly this line and message.
  for (const Case& c : cases) {
    auto parsed = Parse(c.text);
    ASSERT_TRUE(std::holds_alternative<ParseError>(parsed)) << c.text;
    EXPECT_EQ(std::get<ParseError>(parsed).line, c.line) << c.text;
    EXPECT_EQ(std::get<ParseError>(parsed).message, c.message) << c.text;
  }
}

// A value name holding a line break cannot be written. Format returns alternative 1, naming the
// key path.
TEST(RegFile, NamesThatCannotBeWrittenAreRefused) {
  Hive hive;
  hive.Create(kCu).Set("two\nlines", {RegType::Dword, Bytes({1, 0, 0, 0})});
  auto text = Format(hive);
  ASSERT_EQ(text.index(), 1u);
  EXPECT_EQ(std::get<1>(text), "value name cannot be written in " + std::string(kCu));
}

// Builds UTF-16LE with a byte-order mark from UTF-8. utf8::Decode returns a code point and its
// length, and a zero length skips one byte so the loop always moves on.
std::string Utf16(std::string_view utf8Text) {
  std::string out = "\xff\xfe";
  auto unit = [&](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (std::size_t i = 0; i < utf8Text.size();) {
    auto [cp, n] = utf8::Decode(utf8Text, i);
    i += n ? n : 1;
    // Code points above the BMP become a surrogate pair. For example 0x10000 gives 0xD800 followed
    // by 0xDC00.
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

// What the reader accepts, the writer writes, and the reader reads back the
// same. The inputs are made of the pieces a .reg file has, with the
// characters that tripped the two up before: control characters, brackets,
// quotes, backslashes, line ends inside continued values.
TEST(RegFile, WhateverIsReadWritesBackAndReadsTheSame) {
  // The fixed seed makes every run produce the same 20000 inputs, so a failure can be reproduced.
  std::mt19937 random(20261213);
  auto pick = [&](std::initializer_list<std::string_view> options) {
    return std::string(options.begin()[random() % options.size()]);
  };
  // A word has 0 to 4 pieces. The pieces include escapes, control characters, brackets, multi-byte
  // UTF-8 and a lone backslash.
  auto word = [&] {
    std::string w;
    const int n = static_cast<int>(random() % 5);
    for (int i = 0; i < n; ++i)
      w += pick({"a", "B", "]", "[", "\\\\", "\\\"", " ", "\t", "\x01", "\x7f", "-", "@", ";",
                 "\xc3\xa9", "\xf0\x9f\xaa\xb0", "=", "\\"});
    return w;
  };
  // A hex list has 0 to 5 bytes, joined by a plain comma, a comma with a continuation onto an
  // indented line, or a comma and a space.
  auto hex = [&] {
    std::string h;
    const int n = static_cast<int>(random() % 6);
    for (int i = 0; i < n; ++i) {
      char b[4];
      std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>(random() % 256));
      h += (i ? pick({",", ",\\\n  ", ", "}) : "") + std::string(b);
    }
    return h;
  };
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = "Windows Registry Editor Version 5.00\n";
    {
      const int lines = static_cast<int>(random() % 8);
      for (int i = 0; i < lines; ++i) {
        // Out of six outcomes, one gives a key line, one a blank or comment line and four a value
        // line.
        switch (random() % 6) {
          case 0:
            text += "[" + pick({"", "-"}) + pick({"HKEY_CURRENT_USER", "hkey_users"}) +
                    pick({"", "\\Software", "\\A\\b"}) + (random() % 2 ? "\\" + word() : "") +
                    "]\n";
            break;
          case 1:
            text += pick({"\n", "; note\n", "  \n"});
            break;
          default:
            text += (random() % 4 ? "\"" + word() + "\"" : std::string("@")) + "=" +
                    pick({"dword:" + hex().substr(0, 2), "\"" + word() + "\"", "hex:" + hex(),
                          "hex(2):" + hex(), "hex(7):" + hex(), "hex(b):" + hex(), "-"}) +
                    pick({"\n", "\r\n", "\\\n"});
        }
      }
    }
    // As the editor writes it: UTF-16LE with its byte-order mark.
    if (random() % 4 == 0) text = Utf16(text);
    auto parsed = Parse(text);
    // Texts the reader refuses are skipped; only accepted ones test the writer.
    if (parsed.index() != 0) continue;
    ++accepted;
    const Hive& hive = std::get<Hive>(parsed);
    // Anything read must format, and its output must parse to an equal hive.
    auto written = Format(hive);
    ASSERT_EQ(written.index(), 0u)
        << "read but not written: " << ::testing::PrintToString(text) << "\n"
        << std::get<1>(written);
    auto again = Parse(std::get<0>(written));
    ASSERT_EQ(again.index(), 0u) << "written but not read: "
                                 << ::testing::PrintToString(std::get<0>(written));
    EXPECT_TRUE(std::get<Hive>(again) == hive) << ::testing::PrintToString(text);
    // Formatting the re-read hive must give the same text again, so a second save changes nothing.
    EXPECT_EQ(std::get<0>(Format(std::get<Hive>(again))), std::get<0>(written));
  }
  // The cases must reach the writer, not stop at the reader.
  EXPECT_GT(accepted, 3000);
}

// Deletion matches whole path components regardless of case. A\B goes with A, while AB stays even
// though its string starts with "A".
TEST(RegHive, DeletingAKeyTakesItsSubtreeOnly) {
  Hive hive;
  hive.Create("HKEY_CURRENT_USER\\A");
  hive.Create("HKEY_CURRENT_USER\\A\\B");
  hive.Create("HKEY_CURRENT_USER\\AB");
  EXPECT_TRUE(hive.Delete("hkey_current_user\\a"));
  ASSERT_EQ(hive.Keys().size(), 1u);
  EXPECT_EQ(hive.Keys()[0].path, "HKEY_CURRENT_USER\\AB");
  // The second delete returns false because the key is already gone.
  EXPECT_FALSE(hive.Delete("HKEY_CURRENT_USER\\A"));
}

// Comparing whole strings would put "A b" first, since ' ' sorts below '\'. The expected order
// puts A's child a\c directly after A, so paths are compared part by part, without regard to case.
TEST(RegHive, SortedAsATree) {
  Hive hive;
  for (const char* p : {"HKEY_CURRENT_USER\\b", "HKEY_CURRENT_USER\\A b", "HKEY_CURRENT_USER\\a\\c",
                        "HKEY_CURRENT_USER\\A"}) {
    hive.Create(p);
  }
  std::vector<std::string> order;
  for (const Key* k : hive.Sorted())
    order.push_back(k->path);
  EXPECT_EQ(order, (std::vector<std::string>{"HKEY_CURRENT_USER\\A", "HKEY_CURRENT_USER\\a\\c",
                                             "HKEY_CURRENT_USER\\A b", "HKEY_CURRENT_USER\\b"}));
}

}  // namespace
}  // namespace buzzmote::regfile
