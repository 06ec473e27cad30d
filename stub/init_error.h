// The stub's one user-visible failure: "Could not initialize installation. "
// with a detail and the pending system error's text, in a message box.
#ifndef STUB_INIT_ERROR_H_
#define STUB_INIT_ERROR_H_

// Shows the message, owned by the background window once it exists. The
// thread's last error is read first, so callers set it (or leave it) to
// explain the failure. The text is cut to its 512-byte buffer.
void ShowInitError(const char* detail);

#endif  // STUB_INIT_ERROR_H_
