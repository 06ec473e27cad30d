// The ODBC records of the built-in family.
#ifndef ENGINE_KEST_BUILTINS_ODBC_WIN_H_
#define ENGINE_KEST_BUILTINS_ODBC_WIN_H_

namespace kest {
namespace builtins {

void RegisterOdbcExecutors();

}  // namespace builtins
}  // namespace kest

#endif  // ENGINE_KEST_BUILTINS_ODBC_WIN_H_
