// Stands in for the helper DLL's administrator test.
extern "C" __declspec(dllexport) int __stdcall IsAdmin() { return 1; }
