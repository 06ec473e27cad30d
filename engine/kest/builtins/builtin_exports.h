// The built-in members exported by name from the engine module. Each takes
// the built-in parameter record and returns 0 to go on (or false), other
// values for failure (or true).
#ifndef ENGINE_KEST_BUILTINS_BUILTIN_EXPORTS_H_
#define ENGINE_KEST_BUILTINS_BUILTIN_EXPORTS_H_

#include <stdint.h>

#include "engine/contract/dll_call_params.h"

extern "C" {
int32_t f0(contract::CompactDllCallParams* params);   // AddToPath
int32_t f1(contract::CompactDllCallParams* params);   // InsertAutoexecLine
int32_t f2(contract::CompactDllCallParams* params);   // InsertConfigSysLine
int32_t f3(contract::CompactDllCallParams* params);   // EditSystemIniDevice
int32_t f8(contract::CompactDllCallParams* params);   // ReadIniValue
int32_t f10(contract::CompactDllCallParams* params);  // InstallFont
int32_t f13(contract::CompactDllCallParams* params);  // SearchForFile
int32_t f15(contract::CompactDllCallParams* params);  // AccessBinaryFile
int32_t f17(contract::CompactDllCallParams* params);  // ReadEnvironmentVariable
int32_t f19(contract::CompactDllCallParams* params);  // CheckPathCondition
int32_t f20(contract::CompactDllCallParams* params);  // RemoveFiles
int32_t f21(contract::CompactDllCallParams* params);  // SetFilesAndBuffers
int32_t f22(contract::CompactDllCallParams* params);  // FindOnPath
int32_t f27(contract::CompactDllCallParams* params);  // SplitText
int32_t f28(contract::CompactDllCallParams* params);  // ClosePackageFile
int32_t f30(contract::CompactDllCallParams* params);  // InstallDirectX
int32_t f33(contract::CompactDllCallParams* params);  // ReadTextFileLine
int32_t f36(contract::CompactDllCallParams* params);  // ControlServiceState
int32_t f34(contract::CompactDllCallParams* params);  // DownloadToFile
int32_t f35(contract::CompactDllCallParams* params);  // BrowseForFile
int32_t f25(contract::CompactDllCallParams* params);  // InsertTextFileLine
int32_t f9(contract::CompactDllCallParams* params);   // ReadRegistryValue
int32_t f11(contract::CompactDllCallParams* params);  // StoreSystemDirectory
int32_t f12(contract::CompactDllCallParams* params);  // CheckConfiguration
int32_t f16(contract::CompactDllCallParams* params);  // AssignVariable
int32_t f23(contract::CompactDllCallParams* params);  // CheckDiskSpace
int32_t f38(contract::CompactDllCallParams* params);  // QueryUrl
}

#endif  // ENGINE_KEST_BUILTINS_BUILTIN_EXPORTS_H_
