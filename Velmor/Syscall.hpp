// Velmor::Syscall: raw Linux system calls by name (x86-64 numbers).
// The caller's errno is never changed; a failed call's error travels in
// the System::CallFailed exception.
#pragma once

#include <initializer_list>
#include <map>
#include <string_view>

namespace Velmor::Syscall {

/// The calls this command makes by name, with their x86-64 numbers.
extern const std::map<std::string_view, long, std::less<>> NAME_TO_NUMBER;

/// Makes the call with the given integer or pointer arguments (none when
/// none are given).  Throws PlainError for an unknown name (nothing is
/// called) and System::CallFailed (call, error, args) for a result of -1.
long syscall(std::string_view name, std::initializer_list<long> args = {});
/// The number of a call; PlainError when unknown.
long name_to_number(std::string_view name);
[[noreturn]] void _die_unknown_syscall(std::string_view name);

}  // namespace Velmor::Syscall
