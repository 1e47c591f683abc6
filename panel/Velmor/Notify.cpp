#include "Velmor/Notify.hpp"

#include "Velmor/detail/Runtime.hpp"

namespace Velmor::Notify {

void notification_class(const std::string& cls, const std::string& application, const NotificationArgs& args) {
    if (!sender) throw PlainError("No notification transport is installed.");
    sender(cls, application, args);
}

}  // namespace Velmor::Notify
