// Every record family registers its executors with the interpreter here,
// once the script header is loaded (the record sizes depend on it).
#ifndef ENGINE_KEST_DLL_RECORD_FAMILIES_H_
#define ENGINE_KEST_DLL_RECORD_FAMILIES_H_

namespace kest {

void RegisterRecordFamilies();

}  // namespace kest

#endif  // ENGINE_KEST_DLL_RECORD_FAMILIES_H_
