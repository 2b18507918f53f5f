// The one place where the C picture libraries' error jumps land. libjpeg and
// libpng report a fatal error by longjmp to a recovery point; GuardedCall
// sets that point, makes one call into the library and says whether the call
// came back normally. The call must hold no object with a destructor, so the
// jump never skips C++ clean-up; the codec cleans up in its own frame.
#pragma once

#include <csetjmp>

template <class Call>
[[gnu::noinline]] bool GuardedCall(std::jmp_buf& recovery, Call&& call) {
  if (setjmp(recovery)) return false;
  call();
  return true;
}
