// Stands in for every other program of the client: records its own path and
// arguments, then ends with 0.
#include "standin_record.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE prev, LPSTR cmdLine, int show) {
  (void)instance;
  (void)prev;
  (void)show;
  char line[MAX_PATH + 300];
  ModuleName(NULL, line, MAX_PATH);
  lstrcatA(line, " ");
  lstrcpynA(line + lstrlenA(line), cmdLine, 280);
  RecordLine("run", line);
  return 0;
}
