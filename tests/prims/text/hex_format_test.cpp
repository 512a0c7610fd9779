// The hex, binary and ASCII converters (510, 511, 593, 1001, 592, 1000, 431, 432) and the format
// component (407): the conversion tables, bad formats, the cached text and the lock order.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "prims/hex_format.h"
#include "text_fixture.h"

namespace {

using namespace std::string_literals;

// IntToHex prints an even number of digits, at least two, so 10 is 0A and 256 is 0100; a negative
// value prints as its 32-bit two's complement.
TEST(HexConverters, Tables) {
  for (auto [v, hex] : std::vector<std::pair<int32_t, std::string>>{
           {0, "00"}, {10, "0A"}, {255, "FF"}, {256, "0100"}, {-1, "FFFFFFFF"}, {INT32_MIN, "80000000"}})
    EXPECT_EQ(prims::IntToHex(v), hex) << v;
  // HexToInt ignores case, skips leading spaces, takes a sign and an optional 0x, and gives 0 when
  // no digit follows; past eight digits only the low 32 bits stay, so 123456789 loses its leading
  // 1 and ten Fs give -1.
  for (auto [text, v] : std::vector<std::pair<std::string, int32_t>>{{"1f", 31},
                                                                      {"0x10", 16},
                                                                      {"ZZ", 0},
                                                                      {"", 0},
                                                                      {"  -1F", -31},
                                                                      {"+a", 10},
                                                                      {"0x", 0},
                                                                      {"123456789", 0x23456789},
                                                                      {"FFFFFFFFFF", -1}})
    EXPECT_EQ(prims::HexToInt(text), v) << text;
  // HexToString reads two digits per byte and drops a trailing odd digit (41424 gives AB); each
  // pair is read digit by digit up to its first non-hex character, so -1 and " 4" give a zero byte
  // while 4G gives byte 4.
  for (auto [text, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"414243", "ABC"}, {"41424", "AB"}, {"4100", "A\0"s}, {"-1", "\0"s}, {" 4", "\0"s}, {"4G", "\4"s}})
    EXPECT_EQ(prims::HexToString(text), bytes) << text;
  // HexToBinary prints eight bits per byte with the same pair reading, so a lone F gives nothing
  // and -5 gives one zero byte.
  for (auto [text, bits] : std::vector<std::pair<std::string, std::string>>{
           {"0A", "00001010"}, {"FF01", "1111111100000001"}, {"F", ""}, {"-5", "00000000"}})
    EXPECT_EQ(prims::HexToBinary(text), bits) << text;
  EXPECT_EQ(prims::StringToHex("ABC"), "414243");
  EXPECT_EQ(prims::StringToHex("\xC8\0"s), "C800");
  // BinaryToHex doubles the value before adding each character's digit value, so 2 gives 2 and
  // eight nines give 9, 27, 63, 135, 279, 567, 1143, 2295 = 8F7; the width is two digits per
  // started group of eight characters, so nine bits print as 0100.
  for (auto [bits, hex] : std::vector<std::pair<std::string, std::string>>{
           {"1111", "0F"}, {"100000000", "0100"}, {"11111111", "FF"}, {"", ""}, {"2", "02"}, {"99999999", "8F7"}})
    EXPECT_EQ(prims::BinaryToHex(bits), hex) << bits;
}

TEST(HexConverters, ComponentsPullTheirInputAndPassTriggersOnOnce) {
  TextFixture f;
  CInst* toHex = f.Make(510);
  f.Number(toHex, 0, 256);
  EXPECT_EQ(f.Str(toHex), "0100");
  CInst* ascii = f.Make(431);
  // Only the low byte counts: 321 - 256 = 65, the code of A.
  f.Number(ascii, 0, 321);
  EXPECT_EQ(f.Str(ascii), "A");
  CInst* zero = f.Make(431);
  // An unlinked input reads as 0 and gives a one-byte string holding a zero byte.
  EXPECT_EQ(f.Str(zero), "\0"s);
  CInst* code = f.Make(432);
  f.Text(code, 0, "\xE9z");
  // The first byte reads as unsigned, 0xE9 = 233, and the z after it is ignored.
  EXPECT_EQ(f.Int(code), 233);
  CInst* hexToString = f.Make(593);
  f.Text(hexToString, 0, "4100");
  // The zero byte from 00 stays in the string, so its size is 2.
  EXPECT_EQ(f.Str(hexToString).size(), 2u);

  f.SinkAll(toHex);
  f.TakeSent();
  const int32_t s = f.Stamp();
  // Both triggers carry the same stamp s, and the converter passes only the first one on.
  toHex->L2R_TriggerId(s, 0);
  toHex->L2R_TriggerId(s, 0);
  EXPECT_EQ(f.TakeSent(), "0");
  f.SinkAll(code);
  code->L2R_TriggerId(s, 0);
  code->L2R_TriggerId(s, 0);
  EXPECT_EQ(f.TakeSent(), "00");  // the ASCII code passes every trigger on
}

TEST(FormatNumber, AcceptsOneBoundedConversionAndRefusesTheRest) {
  struct Case {
    const char* format;
    double value;
    bool isFloat;
    std::string text;
  };
  // Every refused format yields an empty text: a second conversion, a * width, a length modifier,
  // %p, %s, %n, a width of 99999, a precision of 1000, or a lone or trailing %. With isFloat false
  // the value is taken as an integer first, so 2.9 prints as 2.000000 under %f; with isFloat true
  // %d truncates 2.9 to 2.
  const std::vector<Case> cases = {
      {"%.2f", 2.5, true, "2.50"},
      {"%04d", 7, false, "0007"},
      {"x=%+5.1e%%", 1234.5, true, "x=+1.2e+03%"},
      {"%X", -1, false, "FFFFFFFF"},
      {"%d", 2.9, true, "2"},
      {"%f", 2.9, false, "2.000000"},
      {"%c", 65, false, "A"},
      {"plain text", 1, false, "plain text"},
      {"100%%", 1, false, "100%"},
      {"%999.999f", 1e300, true, ""},  // filled below: only its length is checked
      {"%d %d", 1, false, ""},
      {"%*d", 1, false, ""},
      {"%lld", 1, false, ""},
      {"%p", 1, false, ""},
      {"%99999d", 1, false, ""},
      {"%.1000f", 1, true, ""},
      {"%s", 1, false, ""},
      {"%%s", 1, false, ""},
      {"a%n", 1, false, ""},
      {"%", 1, false, ""},
      {"%5", 1, false, ""},
      {"%d%", 1, false, ""},
  };
  for (const Case& c : cases) {
    const std::string text = prims::FormatNumber(c.format, c.value, c.isFloat);
    // For 1e300 the text is 301 integer digits, the point and 999 decimals, longer than the width
    // 999, so no padding is added.
    if (std::string(c.format) == "%999.999f") {
      EXPECT_EQ(text.size(), 301u + 1 + 999) << c.format;
    } else {
      EXPECT_EQ(text, c.text) << c.format;
    }
  }
  const std::string big(1 << 20, 'x');
  // Only the conversion is bounded: a 1 MB literal prefix passes through whole.
  EXPECT_EQ(prims::FormatNumber(big + "%d", 5, false), big + "5");
  // A NaN formatted with %d gives INT32_MIN.
  EXPECT_EQ(prims::FormatNumber("%d", std::numeric_limits<double>::quiet_NaN(), true), "-2147483648");
}

TEST(FormatString, FormatsByTheSourceTypeAndKeepsTheTextUntilTheNextTrigger) {
  TextFixture f;
  CInst* floatFormat = f.Make(407);
  f.Source(floatFormat, 0, kFloat, [](Probe& p) { p.floatValue = 2.5f; });
  f.Text(floatFormat, 1, "%.2f");
  f.Fire(floatFormat, 0);
  EXPECT_EQ(f.Str(floatFormat), "2.50");

  CInst* intFormat = f.Make(407);
  Probe* value = f.Source(intFormat, 0, kInt, [](Probe& p) { p.intValue = 7; });
  f.Text(intFormat, 1, "%04d");
  auto sinks = f.SinkAll(intFormat);
  f.Fire(intFormat, 0);
  // Firing the value input formats the text and sends output 0 once.
  EXPECT_EQ(f.TakeSent(), "0");
  value->intValue = 8;
  const int pulls = value->pulls;
  // After the trigger, Str returns the cached 0007 even though the value is now 8.
  EXPECT_EQ(f.Str(intFormat), "0007");  // cached: the input is not pulled again
  EXPECT_EQ(value->pulls, pulls);
  // Firing input 1, the format input, recomputes from a fresh pull and gives 0008.
  f.Fire(intFormat, 1);
  EXPECT_EQ(f.TakeSent(), "0");
  EXPECT_EQ(f.Str(intFormat), "0008");

  CInst* unlinked = f.Make(407);
  f.Text(unlinked, 1, "%d");
  f.Fire(unlinked, 1);
  // With no value linked, the fire leaves the text empty.
  EXPECT_EQ(f.Str(unlinked), "");
}

TEST(FormatString, ACycleThroughTheComponentEnds) {
  TextFixture f;
  CInst* format = f.Make(407);
  f.Number(format, 0, 3);
  f.Link(format, 0, format, 1);  // its own text is its format
  f.Fire(format, 0);
  // Pulling its own text while it formats ends with an empty result instead of recursing without
  // end.
  EXPECT_EQ(f.Str(format), "");
}

// A pull that takes the engine's lock while another thread holds it and waits for the cached
// text: the inputs are pulled without the component's mutex, so both finish.
TEST(FormatString, PullingTheInputsHoldsNoLockAgainstTheEngineLock) {
  TextFixture f;
  CInst* format = f.Make(407);
  std::recursive_mutex engine;
  std::mutex m;
  std::condition_variable cv;
  bool inPull = false, otherHoldsEngine = false;
  std::atomic<bool> first{true};
  Probe* value = f.Source(format, 0, kFloat, [](Probe&) {});
  f.Text(format, 1, "%.0f");
  // On the first pull the trigger thread announces itself and waits until the main thread holds
  // the engine lock; each pull then takes that lock, so the trigger thread blocks until the main
  // thread lets go.
  value->onFloat = [&](int32_t, int16_t) {
    if (first.exchange(false)) {
      std::unique_lock<std::mutex> lock(m);
      inPull = true;
      cv.notify_all();
      cv.wait(lock, [&] { return otherHoldsEngine; });
    }
    std::lock_guard<std::recursive_mutex> lock(engine);
    return 5.0f;
  };
  std::thread trigger([&] { format->L2R_TriggerId(f.Stamp(), 0); });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return inPull; });
  }
  std::string text;
  {
    std::lock_guard<std::recursive_mutex> hold(engine);
    {
      std::lock_guard<std::mutex> lock(m);
      otherHoldsEngine = true;
      cv.notify_all();
    }
    // first is already cleared, so this read's own pull only re-enters the recursive engine lock
    // held here and gives 5 without waiting for the blocked trigger thread.
    format->R2L_GetString(text, f.Stamp(), 0);
  }
  // Once the engine lock is released the trigger thread's pull finishes, and the trigger leaves 5
  // as the cached text.
  trigger.join();
  EXPECT_EQ(text, "5");
  EXPECT_EQ(f.Str(format), "5");
}

}  // namespace
