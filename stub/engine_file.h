// The engine's temporary copy: its name, and the lookup of its exports.
#ifndef STUB_ENGINE_FILE_H_
#define STUB_ENGINE_FILE_H_

#include <windows.h>

#include "common/bounded_string.h"
#include "stub_context.h"

using EngineFileName = bounded::BoundedString<256>;

// A new unique temporary file with the prefix "QMC" (the service creates
// it) in the temporary directory, or in the Windows directory when there is
// none; "C:\~QMC1034.TMP" when no name can be made or it would not fit.
void MakeEngineTempName(EngineFileName* name);

// Loads the engine and looks up its exports in their order. "KestMain"
// goes to `context`'s kestMain; a missing FileWrite keeps StubFileWrite,
// the other missing callbacks stay empty. Returns the module, or null when
// the library did not load or has no KestMain.
HMODULE LoadEngine(const char* path, StubContext* context);

#endif  // STUB_ENGINE_FILE_H_
