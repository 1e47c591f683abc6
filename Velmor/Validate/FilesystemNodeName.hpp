// Velmor::Validate::FilesystemNodeName: whether a text can be one component
// of a path (one file or directory name, never a path).  Pure: nothing is
// looked up on the file system.
//
// Checks, in order (the first failure throws):
//   empty                       -> Names::Empty (no parameters)
//   "." or ".."                 -> Names::Reserved (name)
//   longer than 255 bytes       -> Names::TooLong (name, max = 255)
//   contains "/"                -> Names::ForbiddenCharacters (name, forbidden = ["/"])
//   contains NUL                -> Names::ForbiddenCharacters, with a message
//                                  (name, forbidden = ["\0"])
#pragma once

#include <cstddef>
#include <string_view>

namespace Velmor::Validate::FilesystemNodeName {

inline constexpr std::size_t MAX_LENGTH = 255;

/// Returns true, or throws a Names:: exception as above.
bool validate_or_die(std::string_view name);
/// True when validate_or_die() returns; never throws.
bool is_valid(std::string_view name) noexcept;

}  // namespace Velmor::Validate::FilesystemNodeName
