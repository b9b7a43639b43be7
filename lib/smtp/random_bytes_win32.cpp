// RtlGenRandom (advapi32's SystemFunction036): the system generator that
// every Windows the library runs on has, Vista included, where CNG's
// system-preferred generator is not offered.
#include <windows.h>
#include <ntsecapi.h>

#include <cerrno>
#include <climits>

#include "smtp/random_bytes.h"

namespace wrenmail {

bool FillRandom(unsigned char* out, std::size_t size, int* error) {
  if (size > ULONG_MAX) {
    *error = EINVAL;
    return false;
  }
  if (!RtlGenRandom(out, static_cast<ULONG>(size))) {
    *error = EIO;
    return false;
  }
  return true;
}

}  // namespace wrenmail
