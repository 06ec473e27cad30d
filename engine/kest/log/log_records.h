// Records 0x1C (add text to the log) and 0x1E (log control).
#ifndef ENGINE_KEST_LOG_LOG_RECORDS_H_
#define ENGINE_KEST_LOG_LOG_RECORDS_H_

namespace kest {

int AddLogTextRecord();
int LogControlRecord();
void RegisterLogRecordExecutors();

}  // namespace kest

#endif  // ENGINE_KEST_LOG_LOG_RECORDS_H_
