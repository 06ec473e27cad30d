// The run-wide marks that system-changing records set and the end of the
// run reads: a setting changed (INI, registry, PATH), so the change is
// broadcast; per-user data stored, so the per-user registration key is
// written.
#ifndef ENGINE_KEST_RECORDS_RUN_MARKS_H_
#define ENGINE_KEST_RECORDS_RUN_MARKS_H_

namespace kest {

void MarkSystemSettingsChanged();
// Also for the extension-call records, when a callee reports that it wrote
// per-user shortcut records.
void MarkPerUserDataStored();
// Both marks cleared: a new run.
void ResetRunMarks();

}  // namespace kest

#endif  // ENGINE_KEST_RECORDS_RUN_MARKS_H_
