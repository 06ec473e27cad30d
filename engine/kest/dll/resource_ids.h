// Resource and control ids of the engine's own dialogs.
#ifndef ENGINE_KEST_DLL_RESOURCE_IDS_H_
#define ENGINE_KEST_DLL_RESOURCE_IDS_H_

#define IDD_MESSAGE 114
#define IDC_MESSAGE_TEXT 1005
#define IDD_PROGRESS 1538
#define IDC_PROGRESS_STATUS 3829
#define IDC_PROGRESS_BAR 3830
#define IDD_FILE_LIST 107
#define IDC_FILE_LIST_PROMPT 1001
#define IDC_FILE_LIST_ITEMS 1002
#define IDI_STUB 108
// The path dialog's password form: prompt, label and the hidden entry.
#define IDD_PASSWORD 0x603
#define IDC_PASSWORD_PROMPT 1101
#define IDC_PASSWORD_LABEL 1102
#define IDC_PASSWORD_EDIT 1103

#endif  // ENGINE_KEST_DLL_RESOURCE_IDS_H_
