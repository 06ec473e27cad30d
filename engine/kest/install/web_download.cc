// Download pieces of a web install: the entries of the package lie in
// pieces on the server, named by the web base text and three base-36
// digits of the piece number. One piece is held at a time, so consecutive
// records from the same piece download it once.
#include <windows.h>

#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/builtins/download.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/install/file_helpers.h"
#include "engine/kest/install/install_steps.h"
#include "engine/kest/system/file_primitives.h"
#include "engine/kest/system/path_convert.h"
#include "stub/layout/package_layout.h"

namespace kest {
namespace {

struct HeldPiece {
  int32_t number = -1;
  char path[kInstallPathSize] = "";
};
HeldPiece g_piece;

}  // namespace

int32_t OpenDownloadEntry(const InstallRecord& record, int32_t sizeFigure, int32_t* input) {
  *input = -1;
  StubContext& c = Ctx();
  uint32_t piece = PieceNumber(record.dataStart);
  if (int32_t(piece) == g_piece.number && g_piece.path[0]) {
    if (c.headerFlags & layout::HeaderFlags::kCountInflatedBytes) c.progressBytes += sizeFigure;
  } else {
    if (g_piece.path[0]) {
      DeleteFileA(g_piece.path);
    } else if (!CreateTempFile(g_piece.path, "QML")) {
      ReportFileOpenError(record.destination, kOpenForDestination);
      return -2;
    } else {
      RememberTempFile(g_piece.path);
    }
    char digits[4];
    PieceDigits(piece, digits);
    InstallPath text, url;
    text.Append(engine::g_header.webBase);
    if (!text.Append(digits) || !ExpandPath(text.c_str(), &url)) return RefusePath(text.c_str());
    g_piece.number = -1;
    int32_t r = DownloadFile(url.c_str(), g_piece.path, int32_t(record.dataEnd), sizeFigure, 0, 0,
                             nullptr);
    if (c.cancelRequested != kCancelNone) return 0;
    if (r != 0) return -2;
    g_piece.number = int32_t(piece);
  }
  char shortPath[kConvertPathSize];
  lstrcpynA(shortPath, g_piece.path, sizeof shortPath);
  ConvertPathName(shortPath, false);
  int32_t h = OpenFileHandle(shortPath, kOpenRead, false);
  uint32_t stamp = 0;
  if (h < 0 || ReadFileBytes(h, &stamp, 4) != 4 || stamp != engine::g_header.buildStamp) {
    if (h >= 0) CloseFileHandle(h);
    ShowErrorMessage(StandardMessage(43,
                                     "A newer version of this installation is on the server. "
                                     "Please re-download this installation."));
    DeleteFileA(g_piece.path);
    g_piece.number = -1;
    return -2;
  }
  if (SeekFile(h, PieceOffset(record.dataStart), 0) < 0) {
    CloseFileHandle(h);
    ReportFileOpenError(g_piece.path, kOpenForSource);
    return -2;
  }
  *input = h;
  return 0;
}

}  // namespace kest
