// What the remote-control conversation asks and what it is answered: the
// requests and executes of the DDE service, free of DDE itself so that a
// host test and a fuzz target can drive them. The Win32 side reads the
// texts out of the transaction, calls these and wraps the answer.
//
// The service exists only for a run started with /M2, so whoever talks to
// it was given the run: it may set variables, cancel, end, pause and step.
// Two things it never gets: the PASSWORD variable's value, and a variable
// set in the middle of a record (a DLL in its call holds slot counts that a
// set would contradict); sets are applied before the next record, at once
// while the run is paused.
#ifndef ENGINE_KEST_REMOTE_REMOTE_REQUESTS_H_
#define ENGINE_KEST_REMOTE_REMOTE_REQUESTS_H_

#include <stdint.h>

#include <string>

#include "engine/core/interpreter.h"

namespace kest {
namespace remote {

// Longest texts read from a transaction: topics and items 255 characters,
// the topic of an execute 256, the data of an execute 255 bytes.
constexpr uint32_t kMaxTopicLength = 255;
constexpr uint32_t kMaxExecuteTopicLength = 256;
constexpr uint32_t kMaxItemLength = 255;
constexpr uint32_t kMaxSetValueLength = 255;
// Sets that can wait for the next record; one more is refused.
constexpr uint32_t kMaxPendingSets = 32;

// What the handler acts on besides the variable table.
struct RemoteTarget {
  engine::RemoteControl* state;
  volatile int32_t* cancelRequested;  // the StubContext cancel field
  // The script offset of the record about to run (0 before the run).
  uint32_t (*scriptOffset)();
  // Sends the open message dialog and the open custom dialogs a close.
  void (*closeDialogs)();
};

struct RemoteAnswer {
  enum Kind { kNone, kText, kRaw };
  Kind kind = kNone;
  // The text without its NUL (kText), or the bytes (kRaw).
  std::string bytes;
};

// A topic the service takes as a variable name: 1 to 14 characters, no
// percent sign (it would make a name slot that expansion cannot match).
bool IsRemoteVariableName(const char* text, uint32_t length);

// Answers a request on topic/item (each given with its length; read up to
// its bound or its first NUL). textFormat false: answered with nothing.
RemoteAnswer HandleRemoteRequest(const RemoteTarget& target, const char* topic,
                                 uint32_t topicLength, const char* item, uint32_t itemLength,
                                 bool textFormat);

// An execute: "CANCEL" (any case) cancels the run as the user would;
// another topic names a variable whose value the data give. False when
// refused: a topic that is no variable name, or no room to hold the set.
bool HandleRemoteExecute(const RemoteTarget& target, const char* topic, uint32_t topicLength,
                         const uint8_t* data, uint32_t dataLength);

// Replaces the breakpoint list from the text behind "B": numbers, each
// read with leading blanks and a sign, the rest of its word passed over;
// at most 256 entries, ended by -1. No text: no list. A first entry of -1
// is step mode.
void ParseBreakpointList(engine::RemoteControl* state, const char* text, uint32_t length);

// Applies the sets that waited for the end of a record, in arrival order.
void ApplyPendingSets();
// Forgets waiting sets (a new run, a test).
void ClearPendingSets();
uint32_t PendingSetCount();

}  // namespace remote
}  // namespace kest

#endif  // ENGINE_KEST_REMOTE_REMOTE_REQUESTS_H_
