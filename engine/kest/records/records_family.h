// The executors of the records family: programs, the simple file records,
// INI, the registry record and the program-manager records. Each runs the
// record at the interpreter's instruction pointer.
#ifndef ENGINE_KEST_RECORDS_RECORDS_FAMILY_H_
#define ENGINE_KEST_RECORDS_RECORDS_FAMILY_H_

namespace kest {

// Edit Registry (0x0A): 0, 1 when a value could not be written (message 44
// shown; the interpreter aborts), -2 for a damaged record (message 7).
int EditRegistryRecord();
int ExecuteProgramRecord();     // 0x07
int DeleteFilesRecord();        // 0x0B
int CreateDirectoryRecord();    // 0x11
int RenameRecord();             // 0x1D
int TempFileNameRecord();       // 0x16
int EditIniRecord();            // 0x05
int StartProgManRecord();       // 0x0F
int ProgManCommandRecord();     // 0x04
int EndProgManRecord();         // 0x10

// Makes these the executors of their opcodes.
void RegisterRecordsExecutors();

}  // namespace kest

#endif  // ENGINE_KEST_RECORDS_RECORDS_FAMILY_H_
