/*
 * Runs AssignVariable against a host made of plain functions over global state. Variables live in
 * a map, the answer file is a string, and conversions leave visible marks in their results. Assign
 * builds the parameter string, makes the call and reads the variable back, so tests set the
 * globals first and then compare text.
 */
#include "engine/kest/builtins/assign_variable.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <map>
#include <string>

namespace {

using namespace kest::builtins;

std::map<std::string, std::string> g_vars;
std::string g_answers;
bool g_haveAnswers = false;
size_t g_readPos = 0;
uint32_t g_progress = 0;

bool Get(const char* name, char* out, uint32_t size) {
  auto it = g_vars.find(name);
  snprintf(out, size, "%s", it == g_vars.end() ? "" : it->second.c_str());
  return it != g_vars.end();
}
bool Set(const char* name, const char* value) {
  // Refuses names of 15 characters and more, which lets a test see kAssignNotStored.
  if (strlen(name) > 14) return false;
  g_vars[name] = value;
  return true;
}
void Expand(char* out, const char* text, uint32_t size) {
  std::string s = text;
  size_t p = s.find("%X%");
  if (p != std::string::npos) s.replace(p, 3, "ex");
  snprintf(out, size, "%s", s.c_str());
}
// Rewinds, so that each assignment reads the answers from their start.
bool Open(void**) {
  g_readPos = 0;
  return g_haveAnswers;
}
// Returns 0 once g_answers is used up, which is the reader's end of file.
uint32_t Read(void*, char* buffer, uint32_t size) {
  // Small reads cross line ends at odd places.
  size_t n = std::min<size_t>({size, 7, g_answers.size() - g_readPos});
  memcpy(buffer, g_answers.data() + g_readPos, n);
  g_readPos += n;
  return uint32_t(n);
}
void Close(void*) {}
// Never fails and marks the form asked for, so an unmarked path shows that its result was not
// used.
bool Convert(bool longForm, const char* path, char* out, uint32_t size) {
  snprintf(out, size, "%s(%s)", longForm ? "L" : "S", path);
  return true;
}
void Upper(char* t) {
  for (; *t; ++t) *t = char(toupper(*t));
}
void Lower(char* t) {
  for (; *t; ++t) *t = char(tolower(*t));
}
void Evaluate(const char* e, char* out, uint32_t size) { snprintf(out, size, "[%s]", e); }
void Progress(uint32_t v) { g_progress = v; }

// Filled by position, so the order must follow the members of AssignHost.
const AssignHost kHost = {Get, Set, Expand, Open, Read, Close, Convert, Upper, Lower, Evaluate,
                          Progress, strcasecmp};

// Joins the three fields with 0x7F. A refused name comes back as an empty string, because the
// lookup creates the missing entry; pass `result` to tell the two apart.
std::string Assign(const std::string& flags, const std::string& name, const std::string& value,
                   AssignResult* result = nullptr) {
  std::string params = flags + "\x7f" + name + "\x7f" + value;
  static char work[61440];
  AssignResult r = AssignVariable(params.c_str(), kHost, work, sizeof work);
  if (result) *result = r;
  return g_vars[name];
}

// Bit 0 appends to the old value, bit 1 cuts the new one at its last backslash, and the bits above
// choose the operation. Flags 3 on "\B" therefore cut it to nothing and append that, leaving
// "C:\A"; flags 33 are operation 8 with append.
TEST(AssignVariable, Operations) {
  struct Case {
    const char* before;
    const char* flags;
    const char* value;
    const char* after;
  } cases[] = {
      {"old", "0", "L", "L"},
      {"C:\\A", "1", "\\B", "C:\\A\\B"},
      {"C:\\A", "3", "\\B", "C:\\A"},
      {"", "2", "C:\\dir\\file.txt", "C:\\dir"},
      {"", "2", "nofolder", "nofolder"},
      {"", "4", "abc", "1"},
      {"", "4", "-1", "0"},
      {"", "4", "2147483647", "-2147483648"},  // wraps
      {"", "8", "-2147483648", "2147483647"},
      {"", "12", "C:\\X\\\\\\", "C:\\X"},
      {"", "16", "C:\\PROGRA~1", "L(C:\\PROGRA~1)"},
      {"", "20", "C:\\Program Files", "S(C:\\Program Files)"},
      {"", "24", "MiXed", "MIXED"},
      {"", "28", "MiXed", "mixed"},
      {"", "32", "1+2", "[1+2]"},
      {"old", "33", "1+2", "old[1+2]"},
      {"", "36", "same", "same"},  // operation 9: none
  };
  for (const Case& c : cases) {
    g_vars.clear();
    // Seeded for each case, since the append rows build on it.
    g_vars["NAME"] = c.before;
    EXPECT_EQ(Assign(c.flags, "NAME", c.value), c.after) << c.flags << " " << c.value;
  }
  // A path that does not fit the conversion stays.
  std::string longPath = "C:\\" + std::string(300, 'p');
  // Convert would have answered "L(...)", so the bare 303-character path shows that the conversion
  // was passed over.
  EXPECT_EQ(Assign("16", "NAME", longPath), longPath);
}

// A stored KESTPROGMAXBAR also sets the progress maximum. The value 1234 must survive both the
// lower-case name and the negative number.
TEST(AssignVariable, ProgressMaximumAndRefusedName) {
  g_progress = 0;
  Assign("0", "KESTPROGMAXBAR", "1234");
  EXPECT_EQ(g_progress, 1234u);
  Assign("0", "kestprogmaxbar", "99");  // compared with case
  EXPECT_EQ(g_progress, 1234u);
  Assign("0", "KESTPROGMAXBAR", "-5");
  EXPECT_EQ(g_progress, 1234u);
  AssignResult r;
  Assign("0", "FIFTEEN_CHARS_X", "v", &r);
  EXPECT_EQ(r, kAssignNotStored);
  Assign("0", "FOURTEEN_CHARS", "v", &r);
  EXPECT_EQ(r, kAssigned);
}

// Flag 128 looks for the variable's name in the answer file first; the third field, "third", is
// what remains when no line fits.
TEST(AssignVariable, AnswerFiles) {
  struct Case {
    std::string file;
    const char* value;
  } cases[] = {
      {"NAME = x\r\n", " x"},                       // name cut at its blank, value not trimmed
      {"OTHER=1\r\nname=%X%\r\n", "ex"},            // ignoring case, expanded
      {"OTHER=1\nNAME=lf\n", "lf"},                 // LF-only lines
      {"OTHER=1\rNAME=cr", "cr"},                   // CR only, no final end
      {"  \tNAME=lead  \t\r\n", "lead"},            // leading blanks, trailing cut
      {"NAME\r\n1NAME=no\r\n", "third"},            // no "=", or not a letter
      {std::string(300, 'A') + "\r\nNAME=after\r\n", "after"},  // the long line's rest is passed over
      {"NAME=" + std::string(260, 'v') + "\r\n", nullptr},      // kept part only
      {"", "third"},
      {"NAMEX=1\r\nNAM=2\r\n", "third"},
      {"NAME=first\r\nNAME=second\r\n", "first"},
  };
  for (const Case& c : cases) {
    g_vars.clear();
    g_answers = c.file;
    g_haveAnswers = true;
    std::string got = Assign("128", "NAME", "third");
    // A null value marks the overlong row: of the kept characters, "NAME=" takes 5 and the rest
    // are v.
    if (c.value) {
      EXPECT_EQ(got, c.value) << c.file;
    } else {
      EXPECT_EQ(got, std::string(kAnswerLineKept - 5, 'v'));
    }
  }
  // A 300-character line whose rest would read as a line for NAME.
  g_answers = std::string(254, 'Z') + "NAME=wrong\r\nNAME=right\r\n";
  // Were the tail past the kept part read as a new line, the answer would be "wrong".
  EXPECT_EQ(Assign("128", "NAME", "third"), "right");
  g_haveAnswers = false;
  g_answers = "NAME=x\r\n";
  EXPECT_EQ(Assign("128", "NAME", "third"), "third");
  g_haveAnswers = true;
  g_vars["NAME"] = "pre-";
  // 129 is 128 with the append bit, so the answer joins the old value.
  EXPECT_EQ(Assign("129", "NAME", "third"), "pre-x");
}

}  // namespace
