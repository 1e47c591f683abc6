// Velmor::OSSys::Bits: the machine's word size and integer limits.
#pragma once

#include <cstdint>

namespace Velmor::OSSys::Bits {

inline constexpr std::int64_t MAX_32_BIT_SIGNED = 2147483647;
inline constexpr std::uint64_t MAX_32_BIT_UNSIGNED = 4294967295u;
inline constexpr std::int64_t MAX_64_BIT_SIGNED = 9223372036854775807;
inline constexpr std::uint64_t MAX_64_BIT_UNSIGNED = 18446744073709551615u;
inline constexpr std::int64_t MAX_NATIVE_SIGNED = MAX_64_BIT_SIGNED;
inline constexpr std::uint64_t MAX_NATIVE_UNSIGNED = MAX_64_BIT_UNSIGNED;

/// The word size the command is built for: 64.
int getbits();

}  // namespace Velmor::OSSys::Bits
