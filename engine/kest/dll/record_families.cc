// One line per record family; a family folder adds its own.
#include "engine/kest/dll/record_families.h"

#include "engine/kest/builtins/odbc_win.h"
#include "engine/kest/calls/call_dll.h"
#include "engine/kest/dialogs/dialog_set_record.h"
#include "engine/kest/graphics/graphic_slots.h"
#include "engine/kest/install/install_file.h"
#include "engine/kest/log/log_records.h"
#include "engine/kest/records/records_family.h"
#include "engine/kest/system/system_info_record.h"

namespace kest {

void RegisterRecordFamilies() {
  // install: Install File
  RegisterInstallFileExecutors();
  // system: system information
  RegisterSystemInfoExecutor();

  // log: log records
  RegisterLogRecordExecutors();

  // records: programs, simple file records, INI, registry, program groups
  RegisterRecordsExecutors();

  // calls: Call DLL Function
  calls::RegisterCallDllExecutor();

  // dialogs: dialog sets
  dialogs::RegisterDialogSetExecutor();

  // graphics: pictures, multimedia
  graphics::RegisterGraphicsExecutors();

  // builtins: ODBC, fonts and the other built-in records
  builtins::RegisterOdbcExecutors();

}

}  // namespace kest
