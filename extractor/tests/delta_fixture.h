// Runs the expander on delta streams the builder wrote, recording every
// callback, inside a fresh folder with its own run context.
#ifndef EXTRACTOR_TESTS_DELTA_FIXTURE_H_
#define EXTRACTOR_TESTS_DELTA_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run_context.h"
#include "test_dir.h"
#include "tools/cabpack/delta_writer.h"

namespace peltest {

struct Event {
  std::string what;  // "info", "stream", "total", "begin", "end", "list", "tick"
  uint32_t a = 0, b = 0;
  std::string path;
};

class DeltaFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the delta and expands it into dest(); returns the failure text,
  // "" on success.
  std::string Expand(const cabpack::Bytes& delta);
  std::string List(const cabpack::Bytes& delta);
  std::string dest() const { return dir_ / "dest"; }
  std::string temp() const { return dir_ / "temp"; }
  std::vector<std::string> Begins() const;

  TestDir dir_;
  std::vector<Event> events_;
};

cabpack::Bytes ToBytes(const std::string& s);

}  // namespace peltest

#endif  // EXTRACTOR_TESTS_DELTA_FIXTURE_H_
