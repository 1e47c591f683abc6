// Velmor::PsParser::Fallback: the process table when the process file
// system cannot be read.  On Linux every source of the table (the process
// listers included) reads that file system, so there is no other source:
// the answer is "no table", which the callers treat as finding nothing.
#pragma once

#include <optional>

#include "Velmor/PsParser.hpp"

namespace Velmor::PsParser::Fallback {

/// Same options and result as fast_parse_ps; none here.
std::optional<Table> parse_ps(const ParseOptions& options);

}  // namespace Velmor::PsParser::Fallback
