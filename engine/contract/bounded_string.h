// The bounded string as the extension-DLL contract offers it: the shared
// freestanding one, under the contract's names.
#ifndef ENGINE_CONTRACT_BOUNDED_STRING_H_
#define ENGINE_CONTRACT_BOUNDED_STRING_H_

#include "common/bounded_string.h"

namespace contract {

using bounded::BoundedLength;
using bounded::BoundedString;

}  // namespace contract

#endif  // ENGINE_CONTRACT_BOUNDED_STRING_H_
