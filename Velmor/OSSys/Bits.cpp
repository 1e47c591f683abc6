#include "Velmor/OSSys/Bits.hpp"

namespace Velmor::OSSys::Bits {

static_assert(sizeof(void*) == 8, "the command is built for 64-bit machines only");

int getbits() { return 64; }

}  // namespace Velmor::OSSys::Bits
