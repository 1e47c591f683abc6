// Velmor::Terminal: whether it is safe to colour, and how many colours a
// terminal has.
//
// Colouring is safe when standard input is a terminal and the running
// program is the installed command (its executable lies in the installed
// program directory), so that a build run from a source tree, a pipe or a
// service manager stays plain.  The colour count comes from the terminal
// information tool, else from a number in the terminal's name
// ("xterm-256color").  Every answer is taken once per process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Velmor/Config/Install.hpp"

namespace Velmor::Terminal {

/// The terminal information tool.
inline std::string INFOCMP_BIN = "/usr/bin/infocmp";
/// The executable's path must begin with this for colour to be safe.
inline std::string PRODUCT_EXE_DIR = std::string(Velmor::Config::Install::PREFIX) + "/bin/";
/// Seconds the terminal information tool may take.
inline double INFOCMP_TIMEOUT = 5;
/// Keeps _init_once() clearing the caches on every call (for tests).
inline bool _disable_init_once = false;

/// 1 when standard input is a terminal and the executable lies under
/// PRODUCT_EXE_DIR; else 0.  Both answers are cached.
int it_is_safe_to_colorize();

/// The colour count of the terminal, or none (empty or unknown name).  A
/// name that is not a plain terminal name (letters, digits, ".", "_", "+",
/// "-", not beginning with "-") has none and is never handed to the tool.
/// Cached per name.
std::optional<int> get_max_colors_for_terminal(std::string_view name);

/// The count the tool reports (decimal or hexadecimal); none when the tool
/// is missing, fails, or reports none or 0.
std::optional<int> _run_infocmp_to_get_max_colors(std::string_view name);

/// Clears the cached answers; after its first call it does nothing unless
/// _disable_init_once is set.
void _init_once();

}  // namespace Velmor::Terminal
