#include "delta/expander.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "base/exception.h"
#include "base/file_ops.h"
#include "base/fsys.h"
#include "base/hash_table.h"
#include "base/scan_folder.h"
#include "cab/cabinet_step.h"
#include "delta/model_hook.h"
#include "delta/path_check.h"

namespace pel {

using namespace delta;  // NOLINT: the format's names are this file's vocabulary

namespace {

const char kEndsEarly[] = "delta stream ends early\n";

// A mutable copy of a path for the callbacks, which may rewrite it in place.
std::vector<char> PathBuffer(const String& path) {
  return std::vector<char>(path.c_str(), path.c_str() + path.Length() + 1);
}

CallbackBlock& Callbacks() { return *RequireRunContext().callbacks; }

}  // namespace

Expander::Expander(const String& oldPath, const String& newPath, const String& deltaPath,
                   const String& spare)
    : oldPath_(oldPath),
      newPath_(newPath),
      deltaPath_(deltaPath),
      spare_(spare),
      attributesSaved_(false),
      sizesSaved_(false),
      oldIsFolder_(true),
      folderDelta_(true),
      flags_(0),
      fileCount_(0),
      groups_(),
      lengths_(),
      oldCount_(0),
      groupBlock_(nullptr) {
  RunContext& run = RequireRunContext();
  sizesSaved_ = ParamHandle(run.store, "saveSizes").GetInt() != 0;
  attributesSaved_ = ParamHandle(run.store, "saveAttrib").GetInt() != 0;
  workPath_ = MakeWorkPath(String());
  ClearFolderFiles(workPath_, false);
  groupBlock_ = new GroupBlock{nullptr, 0};
  run.callbacks->currentGroup = groupBlock_;
  run.callbacks->fileLengths = lengths_;
}

Expander::~Expander() {
  if (CallbackBlock* cb = CurrentCallbacks()) {
    // Nothing in the block may point into this object once it is gone.
    if (cb->currentGroup == groupBlock_) cb->currentGroup = nullptr;
    if (cb->fileLengths == lengths_) cb->fileLengths = nullptr;
    if (cb->cabinetTarget == cabinetTarget_.c_str()) cb->cabinetTarget = nullptr;
  }
  delete groupBlock_;
}

SpillStream* Expander::NewWorkStream(const char* name) {
  return new SpillStream(workPath_ + name);
}

String Expander::TakeDeltaCopy() {
  if (!PathExists(deltaPath_, nullptr)) throw Exception(kResultPackageMissing);
  if (!IsPackageFile(deltaPath_)) throw Exception(kResultNotPackage);
  cabinetTarget_ = workPath_ + "delta.qxd";
  Callbacks().cabinetTarget = cabinetTarget_.c_str();
  // A failed copy leaves nothing to read: the delta is not taken for good.
  if (!ExtractPackageStream(deltaPath_)) throw Exception(kResultFileFailure);
  return cabinetTarget_;
}

bool Expander::IsPackage() { return IsPackageFile(deltaPath_) != 0; }

String PlainDeltaExpander::TakeDeltaCopy() {
  if (!PathExists(DeltaPath(), nullptr)) throw Exception(kResultPackageMissing);
  return DeltaPath();
}

void Expander::CheckFileCount() {
  // Every file takes at least its action word: a count beyond that is damage,
  // and must not size the lists.
  if (fileCount_ > delta_->Length() / 4) ThrowText("file count beyond the delta stream\n");
}

uint32_t Expander::LoadSubStreams(SpillStream* const* streams, uint32_t count) {
  CallbackBlock& cb = Callbacks();
  uint32_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    PollRun();
    uint32_t length = delta_->GetU32() & kSubStreamLengthMask;
    SpillStream& s = *streams[i];
    s.OpenForWriting(length);
    if (s.CopyFrom(*delta_, length) != length) ThrowText(kEndsEarly);
    s.Close();
    s.OpenForReading();
    total += s.Length();
    if (cb.streamCallback) cb.streamCallback(length, cb.callbackContext);
  }
  return total;
}

void Expander::LoadNameStreams() {
  names_.reset(NewWorkStream("namesNew"));
  paths_.reset(NewWorkStream("pathNew"));
  if (sizesSaved_) sizes_.reset(NewWorkStream("sizesNew"));
  if (attributesSaved_) attrib_.reset(NewWorkStream("Attrib"));
  SpillStream* streams[4] = {names_.get(), paths_.get(), nullptr, nullptr};
  uint32_t n = 2;
  if (sizes_) streams[n++] = sizes_.get();
  if (attrib_) streams[n++] = attrib_.get();
  LoadSubStreams(streams, n);
}

namespace {

// A refused name ends the run before any file is written, with a text that
// says which name and why.
[[noreturn]] void RefuseName(const String& folder, const String& name, const char* why) {
  throw RefusedName(String("The client package holds a file that cannot be installed: ") +
                      folder + name + " " + why + ".");
}

// The path as the target compares it: one separator, letters in one case.
String PathKey(const String& folder, const String& name) {
  String key;
  for (const String* part : {&folder, &name})
    for (uint32_t i = 0; i < part->Length(); ++i) {
      char c = (*part)[i];
      if (IsSeparator(c)) c = '/';
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      if (c == '/' && key.Length() && key[key.Length() - 1] == '/') continue;
      key += c;
    }
  if (key.Empty() || key[0] != '/') key = String("/") + key;
  return key;
}

ByteKey KeyOf(const String& s) {
  return ByteKey{reinterpret_cast<const uint8_t*>(s.c_str()), s.Length()};
}

}  // namespace

// Two entries under one name would overwrite each other, and a name used for
// a file and for a folder cannot both be made: both are refused up front.
void Expander::CheckNamesUnique() {
  // The folder line as the delta gave it, for the message.
  auto relative = [this](const FileRecord& r) {
    return String(r.folder.c_str() + newPath_.Length() + 1);
  };
  HashTable files(fileCount_ + 1, 1, 70);
  for (uint32_t i = 0; i < fileCount_; ++i) {
    const FileRecord& r = newList_[i];
    String key = PathKey(relative(r), r.name);
    if (files.Find(KeyOf(key))) RefuseName(relative(r), r.name, "appears twice");
    files.Insert(KeyOf(key), i + 1);
  }
  for (uint32_t i = 0; i < fileCount_; ++i) {
    const FileRecord& r = newList_[i];
    String folder = PathKey(relative(r), "");
    // Every folder above the file: "/A/B/" gives "/A" and "/A/B".
    for (uint32_t k = 1; k < folder.Length(); ++k) {
      if (folder[k] != '/') continue;
      if (uint32_t other = files.Find(KeyOf(folder.Left(k)))) {
        const FileRecord& f = newList_[other - 1];
        RefuseName(relative(f), f.name, "is a file and a folder");
      }
    }
  }
}

uint32_t Expander::BuildNewList() {
  newList_.Reserve(fileCount_);
  uint32_t total = 0;
  String name, folder;
  for (uint32_t i = 0; i < fileCount_; ++i) {
    if (!names_->ReadLine(&name)) return 0;
    paths_->ReadLine(&folder);
    if (const char* why = DeltaNameProblem(name)) RefuseName(folder, name, why);
    if (const char* why = DeltaFolderProblem(folder)) RefuseName(folder, name, why);
    FileRecord& r = newList_[i];
    r.name = name;
    r.folder = newPath_ + "/" + folder;
    r.relativeFolder = r.folder;
    r.size = sizes_ ? sizes_->GetU32() : 0;
    r.index = i;
    r.newFlag = 1;
    total += r.size;
  }
  CheckNamesUnique();
  return total;
}

void Expander::LoadActions() {
  filesArr_.reset(NewWorkStream("filesArr"));
  SpillStream* arr = filesArr_.get();
  LoadSubStreams(&arr, 1);
  actions_.Reserve(fileCount_);
  for (uint32_t i = 0; i < fileCount_; ++i) {
    uint32_t action = filesArr_->GetU32();
    int32_t kind = ActionKindOf(action);
    if (kind < 0 || kind >= kKindCount) ThrowText("unknown file action in the delta stream\n");
    if (kind < static_cast<int32_t>(kGroupKinds) && !(flags_ & (kFlagGroup0 << kind)))
      ThrowText("file action without its stream group\n");
    actions_[i] = action;
  }
}

// The stored files' bytes are read where they lie in the delta copy, which
// stays in the work directory for the whole run: copying them into a work
// file first would write and read every byte of the payload once more.
uint32_t Expander::LoadStoredGroup() {
  PollRun();
  uint32_t length = delta_->GetU32() & kSubStreamLengthMask;
  uint32_t start = delta_->Tell();
  uint32_t size = delta_->Length();
  if (start > size || length > size - start) ThrowText(kEndsEarly);
  storedGroup_.reset(new FileSliceStream(delta_->Name(), start, length));
  storedGroup_->OpenForReading();
  groups_[kStored][0] = storedGroup_.get();
  delta_->Seek(start + length);
  CallbackBlock& cb = Callbacks();
  if (cb.streamCallback) cb.streamCallback(length, cb.callbackContext);
  return length;
}

uint32_t Expander::LoadStreamGroups() {
  uint32_t total = 0;
  SpillStream* spill[kMaxStreamsPerKind];
  for (uint32_t k = 0; k < kGroupKinds; ++k) {
    if (!(flags_ & (kFlagGroup0 << k))) continue;
    if (k == static_cast<uint32_t>(kStored)) {
      total += LoadStoredGroup();
      continue;
    }
    for (uint32_t i = 0; i < kStreamsPerKind[k]; ++i) {
      String name = String::FromInt(static_cast<int32_t>(k)) + "f" + String::FromInt(static_cast<int32_t>(i));
      groupStreams_[k][i].reset(NewWorkStream(name.c_str()));
      groups_[k][i] = groupStreams_[k][i].get();
      spill[i] = groupStreams_[k][i].get();
    }
    total += LoadSubStreams(spill, kStreamsPerKind[k]);
  }
  return total;
}

uint32_t Expander::ReadDeltaHeader(uint32_t start) {
  if (!oldPath_.Empty()) {
    bool folder = false;
    if (!PathExists(oldPath_, &folder)) throw UserException("cant find file/dir for compration");
    oldIsFolder_ = folder;
  }
  MakeDirs(DirOf(newPath_));
  String copy = TakeDeltaCopy();
  delta_.reset(new FileStream(copy));
  delta_->OpenForReading();
  delta_->Seek(start);
  uint32_t headerLength = delta_->GetU16();
  if (headerLength > delta_->Length() - delta_->Tell()) ThrowText(kEndsEarly);
  delta_->Seek(delta_->Tell() + headerLength);
  if (delta_->GetU32() > kDeltaVersion)
    ThrowText("the version of the expander is too low for extracting this delta\n");
  uint32_t n = delta_->GetU32();
  folderDelta_ = n != 0;
  fileCount_ = n ? n : 1;
  if (!oldPath_.Empty() && oldIsFolder_ != folderDelta_) ThrowText("file/dir mismatch\n");
  CheckFileCount();
  flags_ = delta_->GetByte();
  sizesSaved_ = (flags_ & kFlagSizes) != 0;
  attributesSaved_ = (flags_ & kFlagAttributes) != 0;
  uint32_t total = 0;
  if (oldIsFolder_) {
    LoadNameStreams();
    total = BuildNewList();
  } else {
    newList_.Reserve(fileCount_);
  }
  CallbackBlock& cb = Callbacks();
  if (cb.infoCallback)
    cb.infoCallback(total, fileCount_, delta_->Length(), nullptr, copy.c_str(), cb.callbackContext);
  LoadActions();
  uint32_t groupTotal = LoadStreamGroups();
  if (cb.totalCallback) cb.totalCallback(groupTotal, cb.callbackContext);
  return groupTotal;
}

void Expander::BuildOldList() {
  oldCount_ = 0;
  if (oldPath_.Empty()) {
    oldList_.Reserve(1);
    return;
  }
  StringList names, folders;
  ScanFolder(oldPath_, &names, &folders, ParamHandle(RequireRunContext().store, "Recurse").GetInt() != 0);
  std::vector<FileRecord> found(names.Count());
  for (uint32_t i = 0; i < names.Count(); ++i) {
    FileRecord& r = found[i];
    r.name = names[i];
    r.folder = folders[i];
    const String& f = folders[i];
    String rel = f.Length() > oldPath_.Length() ? String(f.c_str() + oldPath_.Length()) : String();
    rel = CollapseSeparators(rel);
    if (rel.Empty() || !IsSeparator(rel[rel.Length() - 1])) rel += "/";
    r.relativeFolder = rel;
    r.size = FileSize(r.FullPath());
  }
  std::sort(found.begin(), found.end(), [](const FileRecord& a, const FileRecord& b) {
    return CompareNoCase(a.relativeFolder + a.name, b.relativeFolder + b.name) < 0;
  });
  oldList_.Reserve(static_cast<uint32_t>(found.size()) + 1);
  for (uint32_t i = 0; i < found.size(); ++i) {
    oldList_[i] = found[i];
    oldList_[i].index = i;
  }
  oldCount_ = static_cast<uint32_t>(found.size());
}

// Through one buffer kept for the run, in steps of at most kCopyStep: a
// block of the file's full length would be fresh memory for every file, and
// touching it costs more than the copy itself. A short group writes what it
// has and answers fewer bytes.
uint32_t Expander::CopyStored(FileStream& out, uint32_t n) {
  Stream& source = *groups_[kStored][0];
  if (copyBuffer_.size() < n && copyBuffer_.size() < kCopyStep)
    copyBuffer_.resize(n < kCopyStep ? n : kCopyStep);
  uint32_t done = 0;
  while (done < n) {
    uint32_t want = n - done;
    if (want > copyBuffer_.size()) want = static_cast<uint32_t>(copyBuffer_.size());
    uint32_t got = source.Read(copyBuffer_.data(), want);
    if (got == 0) break;
    out.Write(copyBuffer_.data(), got);
    done += got;
  }
  return done;
}

void Expander::ApplyFileAction(const String& source, const String& target, int32_t kind,
                               uint32_t storedLength, uint32_t index) {
  switch (kind) {
    case kModelCoded: {
      ModelDecoder* decoder = RegisteredModelDecoder();
      if (!decoder) ThrowText("no decoder for model-coded files\n");
      ModelFileJob job{groups_[0], lengths_, target, storedLength, 0};
      decoder->DecodeModelFile(job);
      break;
    }
    case kStored: {
      FileStream out(target);
      out.OpenForWriting(0);
      if (CopyStored(out, lengths_[0]) != lengths_[0]) ThrowText(kEndsEarly);
      SetTimesWithContent(out, index);
      out.Close();
      break;
    }
    case kCopyOld:
    case kCopyNew:
    case kCopyOldFirst:
      if (source != target) CopyFilePath(source, target);
      break;
    default:  // kinds 2 and 3 carry no content
      break;
  }
}

void Expander::FileStep(const String& source, const FileRecord& record, int32_t kind) {
  CallbackBlock& cb = Callbacks();
  String target = record.FullPath();
  uint32_t count = kStreamsPerKind[kind];
  groupBlock_->group = kind < static_cast<int32_t>(kGroupKinds) ? groups_[kind] : nullptr;
  groupBlock_->word = 0;
  uint32_t sum = 0;
  for (uint32_t j = 0; j < count; ++j) sum += lengths_[j] = filesArr_->GetU32();
  cb.currentGroup = groupBlock_;
  cb.fileLengths = lengths_;
  String folder = DirOf(target);
  // Nothing of the run removes a folder it made, so one that was made stays.
  if (madeFolder_.Empty() || !(folder == madeFolder_)) {
    MakeDirs(folder);
    madeFolder_ = folder;
  }
  ClearReadOnly(target);
  uint32_t size = record.size ? record.size : sum;
  if (cb.fileBeginCallback) {
    std::vector<char> shown = PathBuffer(CollapseSeparators(target));
    cb.fileBeginCallback(size, kTicksPerKind[kind], shown.data(), cb.callbackContext);
  }
  ApplyFileAction(source, target, kind, size, record.index);
  if (cb.fileEndCallback) {
    std::vector<char> shown = PathBuffer(target);
    cb.fileEndCallback(0, 0, shown.data(), cb.callbackContext);
  }
}

void Expander::ExpandPass(const int32_t* kinds) {
  for (uint32_t i = 0; i < fileCount_; ++i) {
    int32_t kind = ActionKindOf(actions_[i]);
    if (kind != kinds[0] && kind != kinds[1]) continue;
    String source;
    if (kind == kCopyOld || kind == kCopyNew || kind == kCopyOldFirst) {
      int32_t index = SourceIndexOf(actions_[i]);
      uint32_t limit = kind == kCopyNew ? fileCount_ : oldCount_;
      if (index < 0 || static_cast<uint32_t>(index) >= limit)
        ThrowText("source index out of range in the delta stream\n");
      source = (kind == kCopyNew ? newList_ : oldList_)[static_cast<uint32_t>(index)].FullPath();
    }
    FileStep(source, newList_[i], kind);
  }
}

// The columns are read before any file is written, so that a stored file
// takes its times on the handle that wrote it, not by opening it once more at
// the end. A file that a later copy reads keeps its times for the end, as the
// read could move its access time. A short "Attrib" stream is left for
// ApplyAttributes to refuse, after the files, as before.
void Expander::LoadAttributeColumns() {
  SpillStream& a = *attrib_;
  if (a.Length() / (4 * kAttribColumns) < fileCount_) return;
  columns_.resize(static_cast<size_t>(fileCount_) * kAttribColumns);
  for (uint32_t c = 0; c < kAttribColumns; ++c)
    for (uint32_t i = 0; i < fileCount_; ++i) columns_[c * fileCount_ + i] = a.GetU32();
  timeState_.assign(fileCount_, kTimesWithContent);
  for (uint32_t i = 0; i < fileCount_; ++i) {
    if (ActionKindOf(actions_[i]) != kCopyNew) continue;
    int32_t source = SourceIndexOf(actions_[i]);
    if (source >= 0 && static_cast<uint32_t>(source) < fileCount_)
      timeState_[static_cast<uint32_t>(source)] = kTimesAtEnd;
  }
}

uint64_t Expander::TimeOf(uint32_t highColumn, uint32_t i) const {
  return (static_cast<uint64_t>(columns_[highColumn * fileCount_ + i]) << 32) |
         columns_[(highColumn + 1) * fileCount_ + i];
}

void Expander::SetTimesWithContent(FileStream& out, uint32_t index) {
  if (index >= timeState_.size() || timeState_[index] != kTimesWithContent) return;
  uint64_t created = TimeOf(1, index), accessed = TimeOf(3, index), written = TimeOf(5, index);
  // A failed setting is ignored, as at the end; the attributes still follow.
  out.SetTimes(&created, &accessed, &written);
  timeState_[index] = kTimesSet;
}

void Expander::ApplyAttributes() {
  SpillStream& a = *attrib_;
  if (columns_.empty()) ThrowText(kEndsEarly);
  for (uint32_t i = 0; i < fileCount_; ++i) {
    String path = newList_[i].FullPath();
    if (timeState_[i] == kTimesSet) {
      fsys::SetAttributes(path.c_str(), columns_[i]);
      continue;
    }
    uint64_t created = TimeOf(1, i), accessed = TimeOf(3, i), written = TimeOf(5, i);
    bool timesSet = false;
    // Times and attributes go together: a file that cannot be opened keeps both.
    if (fsys::SetTimes(path.c_str(), &created, &accessed, &written, &timesSet))
      fsys::SetAttributes(path.c_str(), columns_[i]);
  }
  a.Close();
  DeleteFilePath(workPath_ + "Attrib");
}

bool Expander::ExpandDelta() {
  ReadDeltaHeader(0);
  delta_->Close();
  if (attributesSaved_ && attrib_) LoadAttributeColumns();
  BuildOldList();
  if (!oldIsFolder_) {
    FileStep(oldPath_, newList_[0], ActionKindOf(actions_[0]));
  } else {
    for (const int32_t* pass : kPassKinds) ExpandPass(pass);
  }
  if (attributesSaved_ && attrib_) ApplyAttributes();
  return true;
}

void Expander::ListDelta() {
  CallbackBlock& cb = Callbacks();
  String copy = IsPackage() ? TakeDeltaCopy() : deltaPath_;
  delta_.reset(new FileStream(copy));
  delta_->OpenForReading();
  uint32_t headerLength = delta_->GetU16();
  if (headerLength > delta_->Length() - delta_->Tell()) ThrowText(kEndsEarly);
  delta_->Seek(delta_->Tell() + headerLength);
  delta_->GetU32();  // the version is not compared for a listing
  fileCount_ = delta_->GetU32();
  if (fileCount_ != 0) {
    folderDelta_ = true;
    CheckFileCount();
    flags_ = delta_->GetByte();
    sizesSaved_ = (flags_ & kFlagSizes) != 0;
    attributesSaved_ = (flags_ & kFlagAttributes) != 0;
    LoadNameStreams();
    uint32_t total = BuildNewList();
    if (cb.infoCallback)
      cb.infoCallback(total, fileCount_, delta_->Length(), nullptr, copy.c_str(), cb.callbackContext);
    for (uint32_t i = 0; i < newList_.Count(); ++i) {
      if (!cb.listEntryCallback) break;
      std::vector<char> shown = PathBuffer(CollapseSeparators(newList_[i].FullPath()));
      cb.listEntryCallback(0, 1, shown.data(), cb.callbackContext);
    }
  }
  delta_->Close();
}

}  // namespace pel
