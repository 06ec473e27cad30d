// Message pumping for the one thread: the stub has no loop of its own, so
// every wait of the engine keeps the windows alive here.
#ifndef ENGINE_KEST_DLL_PUMP_H_
#define ENGINE_KEST_DLL_PUMP_H_

#include <windows.h>

namespace kest {

// Removes and dispatches every waiting message (with keyboard translation
// and dialog navigation for the modeless progress dialog). A quit message is
// dropped: only the end-of-run drain waits for one, with its own loop.
void PumpMessages();

// With `wait`, raises waitFlag, runs timer 0x2069 on the background window
// for `milliseconds` and pumps until the stub's timer handler has cleared
// the flag; without it pumps the waiting messages once.
void WaitAndPump(UINT milliseconds, bool wait);

// Removes a quit message from the queue: the stub posts one whenever one of
// its windows is destroyed, and a quit left in the queue would end the next
// modal dialog at once.
void DiscardQuitMessage();

// Destroys the background window and takes messages until the quit message
// its destruction posts, so that nothing of the stub's windows is left to
// call into the engine after it returns.
void DestroyBackgroundAndDrain();

}  // namespace kest

#endif  // ENGINE_KEST_DLL_PUMP_H_
