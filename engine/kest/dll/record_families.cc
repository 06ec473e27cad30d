// One line per record family; a family folder adds its own.
#include "engine/kest/dll/record_families.h"

#include "engine/kest/calls/call_dll.h"
#include "engine/kest/dll/install_entry.h"

namespace kest {

void RegisterRecordFamilies() {
  // install: Install File
  RegisterInstallEntryExecutor();
  // system: system information

  // log: log records

  // records: programs, simple file records, INI, registry, program groups

  // calls: Call DLL Function
  calls::RegisterCallDllExecutor();

  // dialogs: dialog sets

  // graphics: pictures, multimedia

  // builtins: ODBC, fonts and the other built-in records

}

}  // namespace kest
