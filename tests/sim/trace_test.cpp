// The trace: exact numbers and valid JSON whatever the text holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "backends/sim/trace.h"
#include "tests/sim/recording_sink.h"

namespace buzzmote::sim {
namespace {

using platform::TraceField;

// FormatReal gives the shortest decimal text that reads back to the same double. -0 keeps its
// sign, 1e21 switches to an exponent, and infinity and NaN become the JSON literal null.
TEST(TraceNumbers, RealsAreTheShortestTextThatReadsBack) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {960.0, "960"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {-12.5, "-12.5"},
      {1e21, "1e+21"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatReal(c.value), c.text);
  }
}

// The fixed seed 12345 makes the 20000 draws the same on every run. Random bit patterns reach
// subnormals and extreme exponents. Non-finite values are skipped because they print as null.
// memcmp compares the bits, so a sign lost on -0 would fail.
TEST(TraceNumbers, EveryRealReadsBackBitForBit) {
  std::mt19937_64 gen(12345);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = gen();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d)) continue;
    std::string text = FormatReal(d);
    double back = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&back, &d, sizeof d), 0) << text;
  }
}

TEST(TraceLines, FieldsInOrderWithEveryKindOfValue) {
  // The Int of 4294967296 checks that integers wider than 32 bits print exactly.
  TraceField fields[] = {TraceField::Text("fly", "frmPngFly12"), TraceField::Int("mode", -3),
                         TraceField::Real("x", 930.25), TraceField::Bool("enabled", false),
                         TraceField::Int("big", 4294967296)};
  // TraceLine always writes t and ev first, then the fields in the order given, with no spaces.
  EXPECT_EQ(
      TraceLine(40, "tick", fields),
      R"({"t":40,"ev":"tick","fly":"frmPngFly12","mode":-3,"x":930.25,"enabled":false,"big":4294967296})");
}

TEST(TraceLines, TextIsEscapedAndKeptValid) {
  struct Case {
    std::string text;
    const char* json;
  } cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"line\nnext\ttab\x01", R"("line\nnext\ttab\u0001")"},
      {"设置", "\"设置\""},
      {std::string("\xC9\xE8\xD6\xC3"), R"("\ufffd\ufffd\ufffd\ufffd")"},  // GBK bytes
      {std::string("ok\xE8"), R"("ok\ufffd")"},                            // cut short
  };
  for (const Case& c : cases) {
    std::string out;
    AppendJsonString(out, c.text);
    EXPECT_EQ(out, c.json);
  }
}

TEST(TraceLines, ProgramEventsGetTheVirtualTime) {
  Desktop desk;
  // Tracing stays off until KeepTrace or TraceTo is called.
  EXPECT_FALSE(desk.Tracing());  // nothing is written unless asked for
  desk.KeepTrace();
  EXPECT_TRUE(desk.Tracing());
  // RunUntil advances the virtual clock, so the event's t is 1234 and not wall time.
  desk.RunUntil(1234);
  TraceField f[] = {TraceField::Text("fly", "frmPngFly7"), TraceField::Real("x", 930),
                    TraceField::Real("y", 510.5)};
  desk.Trace("fly", f);
  EXPECT_EQ(
      desk.TraceLines(),
      std::vector<std::string>{R"({"t":1234,"ev":"fly","fly":"frmPngFly7","x":930,"y":510.5})"});
}

// TraceTo writes each event to the stream as one line ending in a newline. tmpfile's file is
// removed at fclose.
TEST(TraceLines, WrittenToAFileOneEventALine) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  Desktop desk;
  desk.TraceTo(f);
  EXPECT_TRUE(desk.Tracing());
  desk.OpenUrl("https://example.org/");
  desk.Beep();
  std::rewind(f);
  char buf[256] = {};
  // Reading one byte less than the buffer keeps a zero at the end; both expected lines fit in 255
  // bytes.
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n),
            "{\"t\":0,\"ev\":\"open\",\"url\":\"https://example.org/\"}\n"
            "{\"t\":0,\"ev\":\"beep\"}\n");
}

}  // namespace
}  // namespace buzzmote::sim
