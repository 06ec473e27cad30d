// Resource and control ids of the engine's own dialogs.
#ifndef ENGINE_KEST_DLL_RESOURCE_IDS_H_
#define ENGINE_KEST_DLL_RESOURCE_IDS_H_

#define IDD_MESSAGE 114
#define IDC_MESSAGE_TEXT 1005
#define IDD_PROGRESS 1538
#define IDC_PROGRESS_STATUS 3829
#define IDC_PROGRESS_BAR 3830
#define IDD_SEARCH 103
#define IDC_SEARCH_TEXT 1005
#define IDD_LANGUAGE 107
#define IDC_LANGUAGE_LIST 1004
#define IDC_FILE_LIST 1005
#define IDI_STUB 108
// The path dialog, also the password prompt.
#define IDD_PATH_NAME 0x603
#define IDC_PATH_VALUE 1000
#define IDC_DIALOG_PROMPT 1001
#define IDC_PATH_LABEL 1002
#define IDC_PATH_NOTE 1003
#define IDC_PATH_PASSWORD 1004

#endif  // ENGINE_KEST_DLL_RESOURCE_IDS_H_
