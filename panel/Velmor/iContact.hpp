// Velmor::iContact: the older contact module.  Not installed here: the
// logger falls back to a warning unless a test sets a sender.
#pragma once

#include <functional>
#include <string>

namespace Velmor::iContact {

inline std::function<void(const std::string& service, const std::string& subject, const std::string& text)> sender;

inline bool installed() { return static_cast<bool>(sender); }

/// Sends through the sender; throws PlainError when there is none.
void icontact(const std::string& service, const std::string& subject, const std::string& text);

}  // namespace Velmor::iContact
