// The installation password as the script stores it. The header holds no
// clear text: "$1$" + 16 hex digits of salt + "$" + 32 hex digits of an
// iterated SHA-256 over the salt and the password in ASCII upper case, so
// the comparison ignores case as the password prompt expects. The empty
// text means the installation has no password.
#ifndef ENGINE_CORE_INSTALL_PASSWORD_H_
#define ENGINE_CORE_INSTALL_PASSWORD_H_

#include <stdint.h>

namespace engine {

constexpr uint32_t kPasswordFormLength = 52;

// Writes the stored form of password with the 8-byte salt into out (at
// least 53 bytes). An empty password gives the empty text.
void MakePasswordForm(const char* password, const uint8_t salt[8], char* out);

// True when typed matches the stored form (ignoring ASCII case). False for
// an empty or malformed stored form.
bool PasswordMatches(const char* stored, const char* typed);

// True when typed is the installation password of the loaded script.
bool CheckInstallPassword(const char* typed);

// SHA-256 of data; exposed for its test vectors.
void Sha256(const uint8_t* data, uint32_t size, uint8_t digest[32]);

}  // namespace engine

#endif  // ENGINE_CORE_INSTALL_PASSWORD_H_
