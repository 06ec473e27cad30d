/*
 * Files are byte strings in a map, and an open handle is a record holding a key, a position and a
 * write flag. OpenRead and Create hand out handles, Read and Write look them up, and Close drops
 * them. Bytes go straight into the map, so Get sees them before Close.
 */
#include "engine/kest/builtins/tests/memory_files.h"

#include <string.h>

namespace kest {
namespace builtins {

std::string MemoryFiles::Key(const std::string& path) {
  std::string k = path;
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return k;
}

std::string MemoryFiles::Get(const std::string& path) const {
  auto it = files.find(Key(path));
  return it == files.end() ? std::string() : it->second;
}

int32_t MemoryFiles::OpenRead(const char* path) {
  if (!Has(path)) return -1;
  open_[next_] = {Key(path), 0, false};
  ++openHandles;
  return next_++;
}

int32_t MemoryFiles::Create(const char* path) {
  std::string k = Key(path);
  // An existing file under such a root is refused too, before it can be emptied.
  for (const std::string& root : readOnlyRoots)
    if (k.compare(0, root.size(), Key(root)) == 0) return -1;
  files[k].clear();
  open_[next_] = {k, 0, true};
  ++openHandles;
  return next_++;
}

uint32_t MemoryFiles::Read(int32_t handle, void* buffer, uint32_t size) {
  auto it = open_.find(handle);
  if (it == open_.end()) return 0;
  const std::string& data = files[it->second.key];
  size_t n = data.size() - it->second.pos;
  // With 10 bytes, position 8 and size 4, n becomes 2; the next call returns 0.
  if (n > size) n = size;
  memcpy(buffer, data.data() + it->second.pos, n);
  it->second.pos += n;
  return uint32_t(n);
}

bool MemoryFiles::Write(int32_t handle, const void* data, uint32_t size) {
  auto it = open_.find(handle);
  if (it == open_.end() || !it->second.write) return false;
  // Writes on bad handles are not counted; 0 never matches.
  if (++writes == failWriteAt) return false;
  files[it->second.key].append(static_cast<const char*>(data), size);
  return true;
}

void MemoryFiles::Close(int32_t handle) {
  if (open_.erase(handle)) --openHandles;
}

bool MemoryFiles::Exists(const char* path) { return Has(path); }

bool MemoryFiles::Remove(const char* path) { return files.erase(Key(path)) != 0; }

bool MemoryFiles::Move(const char* from, const char* to, bool replace) {
  if (++moves == failMove) return false;
  if (!Has(from) || (Has(to) && !replace)) return false;
  // Copied before the erase, so a move onto the same key keeps its bytes.
  std::string bytes = files[Key(from)];
  files.erase(Key(from));
  files[Key(to)] = bytes;
  return true;
}

}  // namespace builtins
}  // namespace kest
