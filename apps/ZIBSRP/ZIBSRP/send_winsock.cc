// winsock2.h must come before windows.h.
#include <winsock2.h>
// (only types and constants: the functions are loaded at run time)
#include <windows.h>

#include "apps/ZIBSRP/ZIBSRP/srp_log.h"
#include "apps/ZIBSRP/ZIBSRP/transports.h"

namespace zibsrp {
namespace {

// The sockets library (version 1.1), loaded by name.
struct Sockets {
  HMODULE lib = nullptr;
  int(WINAPI* startup)(WORD, LPWSADATA) = nullptr;
  int(WINAPI* cleanup)() = nullptr;
  int(WINAPI* lastError)() = nullptr;
  SOCKET(WINAPI* socket)(int, int, int) = nullptr;
  int(WINAPI* closesocket)(SOCKET) = nullptr;
  int(WINAPI* connect)(SOCKET, const sockaddr*, int) = nullptr;
  int(WINAPI* send)(SOCKET, const char*, int, int) = nullptr;
  int(WINAPI* select)(int, fd_set*, fd_set*, fd_set*, const timeval*) = nullptr;
  int(WINAPI* ioctlsocket)(SOCKET, long, u_long*) = nullptr;
  int(WINAPI* setsockopt)(SOCKET, int, int, const char*, int) = nullptr;
  int(WINAPI* getsockopt)(SOCKET, int, int, char*, int*) = nullptr;
  hostent*(WINAPI* gethostbyname)(const char*) = nullptr;
  unsigned long(WINAPI* inet_addr)(const char*) = nullptr;
  u_short(WINAPI* htons)(u_short) = nullptr;

  // T is deduced from the slot, so each function gets its member's exact type without naming it
  // again.
  template <typename T>
  bool Load(T* slot, const char* name) {
    *slot = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
    return *slot != nullptr;
  }
  bool Open() {
    lib = LoadLibraryA("WSOCK32.dll");
    if (lib == nullptr) return false;
    // Stops at the first function that is missing and leaves the later pointers null, so nothing
    // may be called through this object after a false return. The library stays loaded until the
    // destructor frees it.
    return Load(&startup, "WSAStartup") && Load(&cleanup, "WSACleanup") &&
           Load(&lastError, "WSAGetLastError") && Load(&socket, "socket") &&
           Load(&closesocket, "closesocket") && Load(&connect, "connect") && Load(&send, "send") &&
           Load(&select, "select") && Load(&ioctlsocket, "ioctlsocket") &&
           Load(&setsockopt, "setsockopt") && Load(&getsockopt, "getsockopt") &&
           Load(&gethostbyname, "gethostbyname") && Load(&inet_addr, "inet_addr") &&
           Load(&htons, "htons");
  }
  ~Sockets() {
    if (lib != nullptr) FreeLibrary(lib);
  }
};

bool StartsWithNonZeroNumber(const char* host) {
  unsigned v = 0;
  for (; *host >= '0' && *host <= '9' && v < 256; ++host) v = v * 10 + (*host - '0');
  return v != 0;
}

// IPv4 address of the host: a dotted address as such, else by name. A name
// that merely starts with digits ("3com.example") is looked up as a name.
bool Resolve(Sockets& s, const char* host, in_addr* out) {
  if (StartsWithNonZeroNumber(host)) {
    unsigned long a = s.inet_addr(host);
    // INADDR_NONE means that the text is no dotted address, so the name lookup below gets its
    // turn.
    if (a != INADDR_NONE) {
      out->s_addr = a;
      return true;
    }
  }
  hostent* h = s.gethostbyname(host);
  if (h == nullptr || h->h_addrtype != AF_INET || h->h_length != 4 ||
      h->h_addr_list[0] == nullptr) {
    SrpLogFormatted("Winsock : Unable to resolve the host : error %d", s.lastError());
    return false;
  }
  // The hostent belongs to the sockets library and may be overwritten by a later call, so the
  // address is copied out. The length check above guarantees the four bytes.
  CopyMemory(out, h->h_addr_list[0], 4);
  return true;
}

// Connects within the timeout: a non-blocking connect, then a wait for the
// socket to become writable.
bool ConnectWithin(Sockets& s, SOCKET sock, const sockaddr_in& to, DWORD timeoutMs) {
  u_long on = 1;
  if (s.ioctlsocket(sock, FIONBIO, &on) != 0) return false;
  // WSAEWOULDBLOCK is the normal result here: the connect has been started and goes on in the
  // background.
  if (s.connect(sock, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 &&
      s.lastError() != WSAEWOULDBLOCK) {
    return false;
  }
  // The sets are filled by hand and read back through fd_count. select leaves only the ready
  // sockets in them, so FD_ISSET, which calls a library function, is not needed.
  fd_set writable, failed;
  writable.fd_count = 1;
  writable.fd_array[0] = sock;
  failed.fd_count = 1;
  failed.fd_array[0] = sock;
  timeval tv;
  // 2500 ms becomes 2 seconds and 500000 microseconds.
  tv.tv_sec = static_cast<long>(timeoutMs / 1000);
  tv.tv_usec = static_cast<long>((timeoutMs % 1000) * 1000);
  // Zero is a timeout. A refused connect shows up in the failed set, which leaves writable empty
  // although select returns a positive count.
  if (s.select(0, nullptr, &writable, &failed, &tv) <= 0 || writable.fd_count != 1) return false;
  int error = 0;
  int len = sizeof error;
  if (s.getsockopt(sock, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0 ||
      error != 0) {
    return false;
  }
  // Back to blocking mode, so that the send that follows waits under its own timeout instead of
  // returning at once.
  u_long off = 0;
  return s.ioctlsocket(sock, FIONBIO, &off) == 0;
}

}  // namespace

bool SendReportWinsock(const char* baseUrl, const ReportFields& f, DWORD timeoutMs) {
  if (*baseUrl == '\0' || *f.guid == '\0' || *f.guidCrc == '\0') return false;
  ServerAddress address;
  Request request;
  // Both texts are made before the library is loaded, so a refused report opens no socket.
  if (!ParseBaseUrl(baseUrl, &address) || BuildSocketRequest(address, f, &request) == kTooLong)
    return false;

  Sockets s;
  WSADATA data;
  if (!s.Open()) {
    SrpLogFormatted("Winsock library is not available : error %d",
                    static_cast<int>(GetLastError()));
    return false;
  }
  int started = s.startup(MAKEWORD(1, 1), &data);
  // WSAStartup returns its error directly, as WSAGetLastError cannot be used before it succeeds. A
  // failed start must not be matched by a cleanup, hence the early return.
  if (started != 0) {
    SrpLogFormatted("Winsock library is not available : error %d", started);
    return false;
  }
  bool sent = false;
  SOCKET sock = s.socket(AF_INET, SOCK_STREAM, 0);
  if (sock == INVALID_SOCKET) {
    SrpLogFormatted("Winsock : Unable to create Socket : error %d", s.lastError());
  } else {
    sockaddr_in to;
    ZeroMemory(&to, sizeof to);
    to.sin_family = AF_INET;
    // ParseBaseUrl allows no port above 65535, so the cast loses nothing.
    to.sin_port = s.htons(static_cast<u_short>(address.port));
    // Resolve logs its own failure, so there is no else branch.
    if (Resolve(s, address.host.c_str(), &to.sin_addr)) {
      if (!ConnectWithin(s, sock, to, timeoutMs)) {
        SrpLogFormatted("Winsock : Unable to connect : error %d", s.lastError());
      } else {
        int ms = static_cast<int>(timeoutMs);
        s.setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
        if (s.send(sock, request.c_str(), static_cast<int>(request.length()), 0) == SOCKET_ERROR) {
          SrpLogFormatted("Winsock : Unable to send information : error %d", s.lastError());
        } else {
          // Set as soon as send reports no error; the server's answer is not read.
          sent = true;
        }
      }
    }
    s.closesocket(sock);
  }
  // Pairs with the successful startup and has to come after closesocket, but before s goes out of
  // scope and unloads the library.
  s.cleanup();
  return sent;
}

}  // namespace zibsrp
