#include "Velmor/PsParser/Fallback.hpp"

namespace Velmor::PsParser::Fallback {

std::optional<Table> parse_ps(const ParseOptions& /*options*/) { return std::nullopt; }

}  // namespace Velmor::PsParser::Fallback
