/*
 * Ties ten script opcodes to the functions that carry them out, in a single call that hands each
 * pair to the interpreter's registration function.
 */
#include "engine/kest/records/records_family.h"

#include "engine/core/interpreter.h"
#include "engine/core/record_tables.h"

namespace kest {

// Until this has run, none of these opcodes has its executor from this family; a new record needs
// its declaration in the header and its own line here.
void RegisterRecordsExecutors() {
  engine::RegisterRecordExecutor(engine::kOpExecuteProgram, ExecuteProgramRecord);
  engine::RegisterRecordExecutor(engine::kOpDeleteFile, DeleteFilesRecord);
  engine::RegisterRecordExecutor(engine::kOpCreateDirectory, CreateDirectoryRecord);
  engine::RegisterRecordExecutor(engine::kOpRenameFile, RenameRecord);
  engine::RegisterRecordExecutor(engine::kOpTempFileName, TempFileNameRecord);
  engine::RegisterRecordExecutor(engine::kOpEditIni, EditIniRecord);
  engine::RegisterRecordExecutor(engine::kOpEditRegistry, EditRegistryRecord);
  engine::RegisterRecordExecutor(engine::kOpStartProgMan, StartProgManRecord);
  engine::RegisterRecordExecutor(engine::kOpProgManCommand, ProgManCommandRecord);
  engine::RegisterRecordExecutor(engine::kOpEndProgMan, EndProgManRecord);
}

}  // namespace kest
