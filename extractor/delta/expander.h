// Rebuilds a file tree from a delta stream: takes the delta out of the client
// package into the work directory, copies its sub-streams into work streams
// (the stored files' bytes are read in place), and writes one file per action
// in five passes ordered by kind, then sets attributes and times. Every
// failure is an exception.
#ifndef EXTRACTOR_DELTA_EXPANDER_H_
#define EXTRACTOR_DELTA_EXPANDER_H_

#include <stdint.h>

#include <memory>
#include <vector>

#include "base/grow_array.h"
#include "base/pel_string.h"
#include "base/stream.h"
#include "delta/delta_format.h"
#include "delta/file_record.h"
#include "run/run_context.h"

namespace pel {

class Expander {
 public:
  // Needs the run context. Creates the work directory and empties it.
  Expander(const String& oldPath, const String& newPath, const String& deltaPath,
           const String& spare);
  virtual ~Expander();
  Expander(const Expander&) = delete;
  Expander& operator=(const Expander&) = delete;

  // Rebuilds the new tree; true, or an exception.
  virtual bool ExpandDelta();
  // Reports every file of the delta to the list-entry callback; writes nothing.
  virtual void ListDelta();
  // Reads header, names and actions and loads the groups; returns the total
  // size of the group sub-streams.
  virtual uint32_t ReadDeltaHeader(uint32_t start);

  const String& WorkPath() const { return workPath_; }

 protected:
  const String& DeltaPath() const { return deltaPath_; }
  // The path of the delta stream to read: the package is checked and its
  // delta taken into the work directory.
  virtual String TakeDeltaCopy();
  // ListDelta reads a plain delta directly when the path is not a package.
  virtual bool IsPackage();

 private:
  void LoadNameStreams();
  uint32_t BuildNewList();
  void CheckNamesUnique();
  uint32_t LoadSubStreams(SpillStream* const* streams, uint32_t count);
  void LoadActions();
  uint32_t LoadStreamGroups();
  uint32_t LoadStoredGroup();
  void BuildOldList();
  void ExpandPass(const int32_t* kinds);
  void FileStep(const String& source, const FileRecord& record, int32_t kind);
  void ApplyFileAction(const String& source, const String& target, int32_t kind,
                       uint32_t storedLength, uint32_t index);
  uint32_t CopyStored(FileStream& out, uint32_t n);
  void ApplyAttributes();
  void LoadAttributeColumns();
  uint64_t TimeOf(uint32_t highColumn, uint32_t i) const;
  void SetTimesWithContent(FileStream& out, uint32_t index);
  void CheckFileCount();
  SpillStream* NewWorkStream(const char* name);

  String oldPath_, newPath_, deltaPath_, spare_;
  String workPath_;
  String cabinetTarget_;
  bool attributesSaved_;
  bool sizesSaved_;
  bool oldIsFolder_;
  bool folderDelta_;
  uint8_t flags_;
  uint32_t fileCount_;
  GrowArray<uint32_t> actions_;
  std::unique_ptr<FileStream> delta_;
  std::unique_ptr<SpillStream> names_, paths_, sizes_, attrib_, filesArr_;
  std::unique_ptr<SpillStream> groupStreams_[delta::kGroupKinds][delta::kMaxStreamsPerKind];
  std::unique_ptr<FileSliceStream> storedGroup_;
  Stream* groups_[delta::kGroupKinds][delta::kMaxStreamsPerKind];
  uint32_t lengths_[delta::kMaxStreamsPerKind];
  GrowArray<FileRecord> newList_;
  GrowArray<FileRecord> oldList_;
  uint32_t oldCount_;
  GroupBlock* groupBlock_;
  // The folder the last file step made: files of one folder come together,
  // and making each folder of the path again costs a system call apiece.
  String madeFolder_;
  std::vector<uint8_t> copyBuffer_;
  // The "Attrib" columns, column by column (empty until read, or when the
  // stream is short), and per file where its times stand.
  enum TimeState : uint8_t { kTimesAtEnd, kTimesWithContent, kTimesSet };
  std::vector<uint32_t> columns_;
  std::vector<uint8_t> timeState_;
  static constexpr uint32_t kCopyStep = 1u << 18;
};

// Reads a plain delta stream (not a package): the same expansion without the
// cabinet step, for the builder's round trips and the delta reader's tests.
class PlainDeltaExpander : public Expander {
 public:
  using Expander::Expander;

 protected:
  String TakeDeltaCopy() override;
  bool IsPackage() override { return false; }
};

}  // namespace pel

#endif  // EXTRACTOR_DELTA_EXPANDER_H_
