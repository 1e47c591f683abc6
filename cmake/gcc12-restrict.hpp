// g++ 12 reports -Wrestrict inside the standard library's string copy when
// it inlines `literal + std::string&&` at -O2 and above (a known false
// positive of that compiler, fixed in g++ 13).  The warning is switched off
// for the standard header that holds that copy, and only there: the same
// warning in this project's own code still stops a -Werror build.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include <bits/char_traits.h>
#pragma GCC diagnostic pop
