// One line per record family; a family folder adds its own.
#include "engine/kest/dll/record_families.h"

#include "engine/kest/calls/call_dll.h"
#include "engine/kest/dialogs/dialog_set_record.h"
#include "engine/kest/dll/install_entry.h"
#include "engine/kest/graphics/graphic_slots.h"
#include "engine/kest/log/log_records.h"

namespace kest {

void RegisterRecordFamilies() {
  // install: Install File
  RegisterInstallEntryExecutor();
  // system: system information

  // log: log records
  RegisterLogRecordExecutors();

  // records: programs, simple file records, INI, registry, program groups

  // calls: Call DLL Function
  calls::RegisterCallDllExecutor();

  // dialogs: dialog sets
  dialogs::RegisterDialogSetExecutor();

  // graphics: pictures, multimedia
  graphics::RegisterGraphicsExecutors();

  // builtins: ODBC, fonts and the other built-in records

}

}  // namespace kest
