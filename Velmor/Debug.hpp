// Velmor::Debug: the procedural front of the panel logger.
//
// Plain functions that log through one shared default logger (the same
// object as Velmor::Logger::create()), and the process-wide debug level.
// Every log_ function keeps the caller's errno, also when it throws.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Velmor/Config/Install.hpp"
#include "Velmor/Logger.hpp"

namespace Velmor::Debug {

/// Debug records are written only while this is non-zero.
inline int level = 0;
/// The size of this file is the hooks debug value.
inline std::string HOOKS_DEBUG_FILE = std::string(Config::Install::VAR_DIR) + "/debughooks";

/// Sets the level when one is given; returns the level.
int debug_level(std::optional<int> new_level = std::nullopt);
/// Sets the shared logger when one is given; returns it (building the
/// default logger on first use).
std::shared_ptr<Logger> logger(std::shared_ptr<Logger> set = nullptr);

int log_info(std::string_view message);
int log_warn(std::string_view message);
/// log_warn without a stack trace, whatever the trace settings.
int log_warn_no_backtrace(std::string_view message);
int log_error(std::string_view message);
int log_invalid(std::string_view message);
int log_deprecated(std::string_view message);
int log_panic(std::string_view message);
/// Writes the record and throws PlainError.
[[noreturn]] void log_die(std::string_view message);
std::optional<Logger::Record> log_debug(const Value& message,
                                        CallSite where = CallSite::current());

/// The size of HOOKS_DEBUG_FILE, 0 when missing; computed once per process.
std::uint64_t debug_hooks_value();
/// The answer of debug_hooks_value once computed; none before (a test
/// forgets it with Velmor::Local).
inline std::optional<std::uint64_t> _hooks_value;

}  // namespace Velmor::Debug

namespace Velmor::LogCheck {

inline std::string log_dir = Config::Install::LOG_DIR;

/// Returns when log_dir exists; else throws PlainError.
void logcheck();
/// logcheck(), then creates, writes and removes a test file in log_dir
/// (never through a symbolic link); throws PlainError when that fails.
void logcheck_writable();

}  // namespace Velmor::LogCheck
