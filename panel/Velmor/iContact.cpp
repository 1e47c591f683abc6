#include "Velmor/iContact.hpp"

#include "Velmor/detail/Runtime.hpp"

namespace Velmor::iContact {

void icontact(const std::string& service, const std::string& subject, const std::string& text) {
    if (!sender) throw PlainError("No contact module is installed.");
    sender(service, subject, text);
}

}  // namespace Velmor::iContact
