/*
 * Checks how a report's texts are read and built: the command line, the check value, the base URL,
 * and the two request forms made from the same fields. Most tests compare whole strings with
 * literals, so a change of one character in the wire format shows up. Length limits are tested
 * from both sides: a PARAM that is too long is cut and reported as cut, while fixed parts that are
 * too long give an empty result. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "apps/ZIBSRP/ZIBSRP/guid_crc.h"
#include "apps/ZIBSRP/ZIBSRP/report_request.h"
#include "apps/ZIBSRP/ZIBSRP/stage_report.h"

namespace zibsrp {
namespace {

// With a one-digit stage the version starts at position 10 and PARAM= is looked for at 14; a minus
// sign moves both by one. "51" puts the keyword at 13 and "5180" puts it at 15, so both lose their
// text but still parse. In "12 518" position 10 is the blank, so the line is refused.
TEST(StageReport, ParsesFixedPositions) {
  struct Case {
    const char* args;
    bool ok;
    int32_t stage, version;
    const char* param;
  } cases[] = {
      {"STPARAM=0 518", true, 0, 518, ""},
      {"STPARAM=-2 518 PARAM=error1", true, -2, 518, "error1"},
      {"STPARAM=-1 518 PARAM=error3 Extraction failed: disk full", true, -1, 518,
       "error3 Extraction failed: disk full"},
      {"STPARAM=1 51 PARAM=x", true, 1, 51, ""},  // PARAM not at its place
      {"STPARAM=2 5180 PARAM=x", true, 2, 5180, ""},
      {"STPARAM=9x518", true, 9, 518, ""},  // the separator is not tested
      {"STPARAM=12 518", false, 0, 0, ""},
      {"stparam=0 518", false, 0, 0, ""},
      {"STPARAM=", false, 0, 0, ""},
      {"STPARAM=-", false, 0, 0, ""},
      {"STPARAM=0", false, 0, 0, ""},
      {"STPARAM=0 ", false, 0, 0, ""},
      {"STPARAM=0 x18", false, 0, 0, ""},
      {"", false, 0, 0, ""},
      {" STPARAM=0 518", false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    StageReport r;
    ASSERT_EQ(ParseStageReport(c.args, &r), c.ok) << c.args;
    // A refused line leaves stage and version unset, so they must not be compared.
    if (!c.ok) continue;
    EXPECT_EQ(r.stage, c.stage) << c.args;
    EXPECT_EQ(r.version, c.version) << c.args;
    EXPECT_STREQ(r.param.c_str(), c.param) << c.args;
  }
  // The null check on the arguments comes before the first use of the report, so a null report is
  // never touched here.
  EXPECT_FALSE(ParseStageReport(nullptr, nullptr));
}

TEST(StageReport, LongCommandLineIsCutTo259Characters) {
  std::string args = "STPARAM=-1 518 PARAM=" + std::string(400, 'e');
  StageReport r;
  ASSERT_TRUE(ParseStageReport(args.c_str(), &r));
  // "STPARAM=-1 518 PARAM=" takes 21 of the 259 characters kept, which leaves 238 of the 400.
  EXPECT_EQ(r.param.length(), 259u - 21u);
}

// Compared with a, b changes only the time, c only the first GUID digit and d only the key's step;
// e repeats a, to show that equal input gives equal output. Each buffer holds 16 digits and the
// closing zero.
TEST(GuidCrc, SixteenDigitsThatFollowEveryInput) {
  const char* guid = "{0F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B}";
  char a[17], b[17], c[17], d[17], e[17];
  ComputeGuidCrc(guid, 0x5f3a0c1u, kDefaultGuidCrcKey, a);
  ComputeGuidCrc(guid, 0x5f3a0c2u, kDefaultGuidCrcKey, b);
  ComputeGuidCrc("{1F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B}", 0x5f3a0c1u, kDefaultGuidCrcKey, c);
  ComputeGuidCrc(guid, 0x5f3a0c1u, GuidCrcKey{kDefaultGuidCrcKey.start, 1}, d);
  ComputeGuidCrc(guid, 0x5f3a0c1u, kDefaultGuidCrcKey, e);
  EXPECT_EQ(std::string(a).size(), 16u);
  EXPECT_EQ(std::string(a).find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_STREQ(a, e);
  EXPECT_STRNE(a, b);
  EXPECT_STRNE(a, c);
  EXPECT_STRNE(a, d);
  // One character mixed with a known key: Mix('{', 0) goes to the first
  // accumulator, nibbles lowest first; the second stays 0.
  char one[17];
  ComputeGuidCrc("", 0, GuidCrcKey{0, 0}, one);  // input "0": c = 0x30
  uint32_t h = 0x31;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  std::string expected;
  // The loop takes the lowest four bits first, so 0x12345678 would be written as "87654321", the
  // reverse of ordinary hexadecimal printing.
  for (int i = 0; i < 8; ++i) expected += "0123456789ABCDEF"[(h >> (4 * i)) & 15];
  EXPECT_EQ(std::string(one), expected + "00000000");
}

TEST(GuidCrc, KeySettingText) {
  GuidCrcKey k{1, 2};
  EXPECT_TRUE(ParseGuidCrcKey("51a7e5c3:2F6B3C1D", &k));
  EXPECT_EQ(k.start, 0x51A7E5C3u);
  EXPECT_EQ(k.step, 0x2F6B3C1Du);
  EXPECT_TRUE(ParseGuidCrcKey("0:1", &k));
  EXPECT_EQ(k.start, 0u);
  // Each half must have one to eight hexadecimal digits, with one colon between them and nothing
  // after; even a trailing blank is refused.
  for (const char* bad : {"", ":", "1:", ":1", "123456789:1", "1:2:3", "g:1", "1;2", "1:2 "}) {
    // A fresh key for each text. In "1:" the first half is valid, so a start that is still 7 shows
    // that it was not stored before the second half failed.
    GuidCrcKey before{7, 8};
    EXPECT_FALSE(ParseGuidCrcKey(bad, &before)) << bad;
    EXPECT_EQ(before.start, 7u) << bad;
  }
}

// Identifier, time and check value are fixed so that the expected requests can be written out in
// full; only PARAM and the stage vary.
ReportFields Fields(const char* param, int32_t stage = 0) {
  return ReportFields{"0F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B", 0x5f3a0c1u, "0123456789ABCDEF", stage,
                      param};
}

TEST(ReportUrl, TemplateAndLimits) {
  Url base;
  ASSERT_TRUE(BuildBaseUrlFromHost("srp.example.com", 518, &base));
  EXPECT_STREQ(base.c_str(), "http://srp.example.com/cb/zibsrp/518/srp.cb");
  // The scheme and the path add 28 characters to the 240 of the host. The sum, 268, is over the
  // 259 that a Url holds, and the result is emptied rather than cut.
  EXPECT_FALSE(BuildBaseUrlFromHost(std::string(240, 'h').c_str(), 518, &base));
  EXPECT_TRUE(base.empty());

  Url url;
  // The stage takes two characters here: -2 stays as it is, while 0 is padded to "00" in the next
  // case.
  EXPECT_EQ(BuildReportUrl("http://h/srp.cb", Fields("error3 a&b #1", -2), &url), kBuilt);
  EXPECT_STREQ(url.c_str(),
               "http://h/srp.cb?GUID=0F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B&TIME_T=5f3a0c1"
               "&GUIDCRC=0123456789ABCDEF&STAGE=-2&PARAM=error3%20a%26b%20%231");
  EXPECT_EQ(BuildReportUrl("http://h/srp.cb", Fields(""), &url), kBuilt);
  EXPECT_NE(std::string(url.c_str()).find("&STAGE=00&PARAM="), std::string::npos);

  std::string longParam(300, 'p');
  EXPECT_EQ(BuildReportUrl("http://h/srp.cb", Fields(longParam.c_str()), &url), kBuiltParamCut);
  EXPECT_EQ(url.length(), 259u);
  // Each blank becomes three characters. The 113 characters before the text leave 146, room for 48
  // whole escapes with two characters unused.
  std::string blanks(100, ' ');
  EXPECT_EQ(BuildReportUrl("http://h/srp.cb", Fields(blanks.c_str()), &url), kBuiltParamCut);
  std::string text = url.c_str();
  EXPECT_EQ(text.substr(text.size() - 3), "%20");  // whole escapes only
  // This base has 209 characters and the fixed query text 98, so the URL would not fit even with
  // an empty PARAM. That is why the result is kTooLong and not a cut.
  std::string longBase = "http://h/" + std::string(200, 'b');
  EXPECT_EQ(BuildReportUrl(longBase.c_str(), Fields("x"), &url), kTooLong);
  EXPECT_TRUE(url.empty());
}

// The scheme may be missing or in capitals, port 0 or no port means 80, and a missing path becomes
// "/". The path comes back in lower case and ends at a colon. A port above the 16-bit range or an
// empty host refuses the whole URL.
TEST(SocketAddress, ReadFromBaseUrl) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    uint32_t port;
    const char* path;
  } cases[] = {
      {"http://srp.example.com/cb/zibsrp/518/srp.cb", true, "srp.example.com", 80,
       "/cb/zibsrp/518/srp.cb"},
      {"HTTP://127.0.0.1:8123/CB/Srp.cb", true, "127.0.0.1", 8123, "/cb/srp.cb"},
      {"http://report-srv_1.example:81/a", true, "report-srv_1.example", 81, "/a"},
      {"localhost:0/x", true, "localhost", 80, "/x"},
      {"http://host\\win\\path", true, "host", 80, "\\win\\path"},
      {"http://host", true, "host", 80, "/"},
      {"http://host/a:b", true, "host", 80, "/a"},
      {"srp.example.com/http/srp.cb", true, "srp.example.com", 80, "/http/srp.cb"},
      {"http://host:99999/a", false, "", 0, ""},
      {"http://", false, "", 0, ""},
      {"", false, "", 0, ""},
  };
  for (const Case& c : cases) {
    ServerAddress a;
    ASSERT_EQ(ParseBaseUrl(c.url, &a), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_STREQ(a.host.c_str(), c.host) << c.url;
    EXPECT_EQ(a.port, c.port) << c.url;
    EXPECT_STREQ(a.path.c_str(), c.path) << c.url;
  }
  ServerAddress a;
  std::string longHost = "http://" + std::string(300, 'h') + "/p";
  ASSERT_TRUE(ParseBaseUrl(longHost.c_str(), &a));
  // Unlike a bad port, a host that is too long is cut and still accepted.
  EXPECT_EQ(a.host.length(), 255u);
}

TEST(SocketRequest, EncodedAndNeverHalfBuilt) {
  ServerAddress a;
  ASSERT_TRUE(ParseBaseUrl("http://h/cb/srp.cb", &a));
  Request r;
  EXPECT_EQ(BuildSocketRequest(a, Fields("error3 Disk full: 100% & more", 1), &r), kBuilt);
  EXPECT_STREQ(r.c_str(),
               "GET /cb/srp.cb?GUID=0F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B&TIME_T=5f3a0c1"
               "&GUIDCRC=0123456789ABCDEF&STAGE=01"
               "&PARAM=error3%20Disk%20full%3A%20100%25%20%26%20more HTTP/1.0\r\n\r\n");

  // A long PARAM is cut between escapes; the request still ends properly.
  std::string spaces(200, ' ');
  EXPECT_EQ(BuildSocketRequest(a, Fields(spaces.c_str()), &r), kBuiltParamCut);
  std::string text = r.c_str();
  EXPECT_LE(text.size(), 259u);
  ASSERT_GE(text.size(), 13u);
  EXPECT_EQ(text.substr(text.size() - 13), " HTTP/1.0\r\n\r\n");
  std::string param = text.substr(text.find("PARAM=") + 6);
  // Takes off the 13 characters of the request's ending, so that only escapes remain and a length
  // not divisible by three would reveal a split one.
  param.resize(param.size() - 13);
  EXPECT_EQ(param.size() % 3, 0u);
  EXPECT_EQ(param.substr(0, 6), "%20%20");

  ServerAddress longPath;
  // "GET ", the 151-character path, 98 characters of query and the 13 of the ending make 266, over
  // the limit of 259 before any PARAM text is added.
  ASSERT_TRUE(ParseBaseUrl(("http://h/" + std::string(150, 'p')).c_str(), &longPath));
  EXPECT_EQ(BuildSocketRequest(longPath, Fields("x"), &r), kTooLong);
  EXPECT_TRUE(r.empty());
}

// The same output buffer serves all three calls, so each must replace what the last one left.
TEST(StripBraces, OneEachSide) {
  bounded::BoundedString<64> out;
  StripBraces("{0F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B}", &out);
  EXPECT_STREQ(out.c_str(), "0F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B");
  StripBraces("plain", &out);
  EXPECT_STREQ(out.c_str(), "plain");
  StripBraces("{}", &out);
  EXPECT_STREQ(out.c_str(), "");
}

}  // namespace
}  // namespace zibsrp
