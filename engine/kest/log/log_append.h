// Appends the run's temporary log to the final log file. Win32 tree.
#ifndef ENGINE_KEST_LOG_LOG_APPEND_H_
#define ENGINE_KEST_LOG_LOG_APPEND_H_

namespace kest {

// Appends source to target, creating target's folders and target itself
// when missing. An existing target is never truncated: a failure part-way
// cuts it back to its old length. True when every byte was appended.
bool AppendLogFile(const char* source, const char* target);

}  // namespace kest

#endif  // ENGINE_KEST_LOG_LOG_APPEND_H_
