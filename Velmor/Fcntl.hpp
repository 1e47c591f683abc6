// Velmor::Fcntl and Velmor::Fcntl::Constants: symbolic open, lock, seek and
// mode flag names and their numeric OR (Linux x86-64 values).
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

namespace Velmor::Fcntl {

/// The 35 named constants (open flags, descriptor control, advisory locks,
/// seek origins, file types and mode bits).  In C++ they are the system
/// header's macros (O_CREAT, LOCK_EX ...); this is their table by name.
namespace Constants {
/// The value of a constant by name; false when there is no such constant.
bool lookup(std::string_view name, int& value);
}  // namespace Constants

/// The numeric OR of the named constants.  Throws Velmor::PlainError naming
/// the first name that is not a constant.  Results are cached per list.
int or_flags(const std::vector<std::string_view>& names);
int or_flags(std::initializer_list<std::string_view> names);

}  // namespace Velmor::Fcntl
