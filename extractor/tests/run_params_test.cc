/*
 * Checks the named parameters and the run context that holds them. ParamHandle reads or sets one
 * entry by name, and the functions for buffer size and work path take their settings from the
 * current context. The context tests therefore create it, load the defaults, override single
 * values and release it at the end, because it is shared state that would otherwise reach the next
 * test.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/exception.h"
#include "base/file_ops.h"
#include "base/fsys.h"
#include "run/param_store.h"
#include "run/run_context.h"
#include "test_dir.h"

namespace pel {
namespace {

TEST(ParamStoreTest, DefaultsAndReplacement) {
  ParamStore store;
  SetDefaultParams(store);
  EXPECT_EQ(store.Count(), 31u);
  EXPECT_EQ(ParamHandle(store, "buffSize").GetInt(), 10000);
  EXPECT_EQ(ParamHandle(store, "VersionSerial").GetInt(), -1);
  EXPECT_STREQ(ParamHandle(store, "WorkPrefix").GetText().c_str(), "pe_");
  EXPECT_STREQ(ParamHandle(store, "OldPath").GetText().c_str(), "././");
  EXPECT_FALSE(ParamHandle(store, "tempPath").GetText().Empty());
  EXPECT_EQ(store.Find("delta"), 1);  // entries keep the order of the table

  // Setting a known name replaces its value and the count stays at 31, while a new name appends an
  // entry and makes it 32.
  ParamHandle(store, "buffSize").SetInt(77);
  EXPECT_EQ(ParamHandle(store, "buffSize").GetInt(), 77);
  EXPECT_EQ(store.Count(), 31u);
  ParamHandle(store, "Extra").SetText("x\"y");
  EXPECT_EQ(store.Count(), 32u);
  int32_t i = store.Find("Extra");
  // Text is written as two equals signs and a quoted string with inner quotes escaped, a number as
  // one equals sign and its digits.
  EXPECT_STREQ(store.KindOf(i)->TextForm(store.Get(i)).c_str(), "==\"x\\\"y\"");
  i = store.Find("buffSize");
  EXPECT_STREQ(store.KindOf(i)->TextForm(store.Get(i)).c_str(), "=77");
  // Names are compared with exact case; a name never set is a failure.
  EXPECT_EQ(store.Find("buffsize"), -1);
  EXPECT_THROW(ParamHandle(store, "buffsize").GetInt(), Exception);
  // The name exists but holds text; reading it as a number throws instead of converting it.
  EXPECT_THROW(ParamHandle(store, "Extra").GetInt(), Exception);
}

TEST(RunContextTest, WorkPathAndBufferSize) {
  // Holds only while no context exists, so it must stay ahead of CreateRunContext.
  EXPECT_EQ(BufferSizeParam(), 10000u);  // no run: the default
  ASSERT_TRUE(CreateRunContext());
  RunContext& run = *CurrentRunContext();
  SetDefaultParams(run.store);
  EXPECT_EQ(run.callbacks->unused2, 1u);
  EXPECT_EQ(run.callbacks->peModelFlag, 1u);
  EXPECT_EQ(run.callbacks->runActive, 0u);
  peltest::TestDir dir;
  ParamHandle(run.store, "tempPath").SetText(dir.path().c_str());
  ParamHandle(run.store, "buffSize").SetInt(500);
  EXPECT_EQ(BufferSizeParam(), 500u);
  String work = MakeWorkPath("delta.qxd");
  std::string want = dir.path() + "\\pe" + std::to_string(fsys::ThreadId()) + "/delta.qxd";
  EXPECT_STREQ(work.c_str(), want.c_str());
  bool folder = false;
  // Nothing in the test creates this folder, so finding it shows that MakeWorkPath did. The flag
  // starts as false to prove that PathExists set it.
  EXPECT_TRUE(PathExists(DirOf(work), &folder));
  EXPECT_TRUE(folder);
  ReleaseRunContext();
  EXPECT_EQ(CurrentRunContext(), nullptr);
}

}  // namespace
}  // namespace pel

#include <thread>

namespace pel {
namespace {

TEST(RunContextTest, WorkPathFollowsTheThread) {
  ASSERT_TRUE(CreateRunContext());
  SetDefaultParams(CurrentRunContext()->store);
  peltest::TestDir dir;
  ParamHandle(CurrentRunContext()->store, "tempPath").SetText(dir.path().c_str());
  String here = MakeWorkPath("");
  String there;
  // The path contains the thread id. The first thread is still alive while this one runs, so the
  // two ids cannot be equal.
  std::thread t([&there] { there = MakeWorkPath(""); });
  // Joining first makes it safe to read the string the other thread wrote.
  t.join();
  EXPECT_NE(here, there);
  EXPECT_EQ(here.Find("\\pe"), static_cast<int32_t>(dir.path().size()));
  ReleaseRunContext();
}

}  // namespace
}  // namespace pel
