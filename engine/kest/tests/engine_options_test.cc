#include "engine/kest/logic/engine_options.h"

#include <gtest/gtest.h>

#include <string>

namespace kest {
namespace {

struct OptionCase {
  const char* args;
  OptionError error;
  RunMode mode = kRunNormal;
  bool askRegistration = false;
  bool remote = false;
  const char* service = "";
  const char* answer = "";
  const char* extract = nullptr;  // null: no extract argument
};

class OptionTable : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionTable, Parses) {
  const OptionCase& c = GetParam();
  EngineOptions o;
  EXPECT_EQ(ParseEngineOptions(c.args, &o), c.error) << c.args;
  if (c.error != OptionError::kNone) return;
  EXPECT_EQ(o.runMode, c.mode) << c.args;
  EXPECT_EQ(o.askSelfRegistration, c.askRegistration) << c.args;
  EXPECT_EQ(o.remoteControl, c.remote) << c.args;
  EXPECT_STREQ(o.remoteService.c_str(), c.service) << c.args;
  EXPECT_STREQ(o.answerFile.c_str(), c.answer) << c.args;
  if (c.extract)
    EXPECT_STREQ(o.extractArgument, c.extract) << c.args;
  else
    EXPECT_EQ(o.extractArgument, nullptr) << c.args;
}

constexpr OptionError kOk = OptionError::kNone;

INSTANTIATE_TEST_SUITE_P(
    Engine, OptionTable,
    ::testing::Values(
        OptionCase{"", kOk, kRunNormal, false, false, "", "", nullptr},
        OptionCase{nullptr, kOk, kRunNormal, false, false, "", "", nullptr},
        OptionCase{"/T", kOk, kRunTest, false, false, "", "", nullptr},
        OptionCase{"/t", kOk, kRunTest, false, false, "", "", nullptr},
        OptionCase{"/M", kOk, kRunManual, false, false, "", "", nullptr},
        OptionCase{"/m1", kOk, kRunManual, true, false, "", "", nullptr},
        OptionCase{"/M=answers.txt /T", kOk, kRunTest, false, false, "", "answers.txt", nullptr},
        OptionCase{"/M=\"C:\\my dir\\a.txt\" /T", kOk, kRunTest, false, false, "",
                   "C:\\my dir\\a.txt", nullptr},
        // Remote control: one separator passed over, name to the next blank;
        // the option list ends at the first text without a slash.
        OptionCase{"/T /M2=Svc further /M", kOk, kRunTest, false, true, "Svc", "", nullptr},
        OptionCase{"/M2xName", kOk, kRunNormal, false, true, "Name", "", nullptr},
        // /M4 belongs to the stub and ends the list.
        OptionCase{"/M4 /T", kOk, kRunNormal, false, false, "", "", nullptr},
        // The first text that is not an option ends the list.
        OptionCase{"hello /T", kOk, kRunNormal, false, false, "", "", nullptr},
        OptionCase{"/S /T", kOk, kRunTest, false, false, "", "", nullptr},
        OptionCase{"/T/", kOk, kRunTest, false, false, "", "", nullptr},
        OptionCase{"/", kOk, kRunNormal, false, false, "", "", nullptr},
        // Extract modes take the rest of the text, blanks skipped, quotes kept.
        OptionCase{"/X=C:\\list.txt", kOk, kRunExtract, false, false, "", "", "=C:\\list.txt"},
        OptionCase{"/T /x   \"C:\\out dir\" /T", kOk, kRunExtract, false, false, "", "",
                   "\"C:\\out dir\" /T"},
        OptionCase{"/Z", kOk, kRunExtractRestart, false, false, "", "", ""},
        // Refused: /M2 with nothing behind it, or nothing behind its separator.
        OptionCase{"/M2", OptionError::kRemoteNameMissing},
        OptionCase{"/T /M2=", OptionError::kRemoteNameMissing},
        OptionCase{"/M2= rest", OptionError::kRemoteNameMissing},
        OptionCase{"/M=", OptionError::kAnswerFileMissing},
        OptionCase{"/M= x", OptionError::kAnswerFileMissing}));

TEST(EngineOptions, OverlongNamesAreRefused) {
  std::string longName(300, 'n');
  EngineOptions o;
  EXPECT_EQ(ParseEngineOptions(("/M2=" + longName).c_str(), &o), OptionError::kRemoteNameTooLong);
  EngineOptions p;
  EXPECT_EQ(ParseEngineOptions(("/M=" + longName + " /T").c_str(), &p),
            OptionError::kAnswerFileTooLong);
  EXPECT_NE(p.runMode, kRunTest);  // nothing after the refused option applies
  // Exactly at the limit still fits.
  EngineOptions q;
  std::string fits(kServiceNameSize - 1, 's');
  EXPECT_EQ(ParseEngineOptions(("/M2=" + fits).c_str(), &q), kOk);
  EXPECT_EQ(q.remoteService.length(), fits.size());
}

TEST(EngineOptions, AnswerFileFolder) {
  contract::BoundedString<kPathSize> out;
  // A bare name lies beside the package file the user started.
  ASSERT_TRUE(ResolveAnswerFile("a.txt", "D:\\setup\\setup.exe", &out));
  EXPECT_STREQ(out.c_str(), "D:\\setup\\a.txt");
  ASSERT_TRUE(ResolveAnswerFile("C:\\x\\a.txt", "D:\\setup\\setup.exe", &out));
  EXPECT_STREQ(out.c_str(), "C:\\x\\a.txt");
  ASSERT_TRUE(ResolveAnswerFile("a.txt", "setup.exe", &out));
  EXPECT_STREQ(out.c_str(), "a.txt");
  std::string deep = "C:\\" + std::string(250, 'd') + "\\setup.exe";
  EXPECT_FALSE(ResolveAnswerFile("answers.txt", deep.c_str(), &out));
}

}  // namespace
}  // namespace kest
