/*
 * Ties the expander's C callbacks to a list of events per test and turns its exceptions into
 * strings that a test can compare. SetUp creates the run context, fills in its parameters and then
 * installs the callbacks, which reach the running fixture through one file-level pointer. Expand
 * and List both write the delta to the same file name and run a new expander on it, and Begins
 * picks the started files out of what the callbacks recorded.
 */
#include "delta_fixture.h"

#include "base/exception.h"
#include "base/file_ops.h"
#include "delta/expander.h"

namespace peltest {

namespace {

// The callbacks ignore their context argument and use this pointer instead. It is set from SetUp
// to TearDown; a callback outside that span would dereference null.
std::vector<Event>* g_events = nullptr;

void OnInfo(uint32_t total, uint32_t count, uint32_t, const char*, const char*, void*) {
  g_events->push_back({"info", total, count, ""});
}
void OnStream(uint32_t length, void*) { g_events->push_back({"stream", length, 0, ""}); }
void OnTotal(uint32_t total, void*) { g_events->push_back({"total", total, 0, ""}); }
void OnBegin(uint32_t size, uint32_t ticks, char* path, void*) {
  g_events->push_back({"begin", size, ticks, path});
}
void OnEnd(uint32_t, uint32_t, char* path, void*) { g_events->push_back({"end", 0, 0, path}); }
void OnList(uint32_t, uint32_t, char* path, void*) { g_events->push_back({"list", 0, 0, path}); }

}  // namespace

cabpack::Bytes ToBytes(const std::string& s) { return cabpack::Bytes(s.begin(), s.end()); }

void DeltaFixture::SetUp() {
  ASSERT_TRUE(pel::CreateRunContext());
  pel::RunContext& run = *pel::CurrentRunContext();
  pel::SetDefaultParams(run.store);
  // The defaults carry a tempPath of their own, so the test's folder has to be set after them.
  pel::ParamHandle(run.store, "tempPath").SetText(temp().c_str());
  g_events = &events_;
  pel::CallbackBlock& cb = *run.callbacks;
  cb.infoCallback = OnInfo;
  cb.streamCallback = OnStream;
  cb.totalCallback = OnTotal;
  cb.fileBeginCallback = OnBegin;
  cb.fileEndCallback = OnEnd;
  cb.listEntryCallback = OnList;
}

void DeltaFixture::TearDown() {
  pel::ReleaseRunContext();
  g_events = nullptr;
}

std::string DeltaFixture::Expand(const cabpack::Bytes& delta) {
  std::string path = dir_ / "delta.qxd";
  WriteFile(path, std::string(delta.begin(), delta.end()));
  try {
    pel::PlainDeltaExpander x("", dest().c_str(), path.c_str(), "");
    x.ExpandDelta();
    return "";
  } catch (const pel::Exception& e) {
    std::string text = e.Message().c_str();
    // An exception without text must not look like success, which is "", so result code 5 comes
    // back as "code 5".
    return text.empty() ? "code " + std::to_string(e.ResultCode()) : text;
  }
}

std::string DeltaFixture::List(const cabpack::Bytes& delta) {
  std::string path = dir_ / "delta.qxd";
  WriteFile(path, std::string(delta.begin(), delta.end()));
  try {
    pel::PlainDeltaExpander x("", dest().c_str(), path.c_str(), "");
    x.ListDelta();
    return "";
  } catch (const pel::Exception& e) {
    return e.Message().Empty() ? "code " + std::to_string(e.ResultCode()) : e.Message().c_str();
  }
}

std::vector<std::string> DeltaFixture::Begins() const {
  std::vector<std::string> out;
  for (const Event& e : events_)
    if (e.what == "begin") out.push_back(e.path);
  return out;
}

}  // namespace peltest
