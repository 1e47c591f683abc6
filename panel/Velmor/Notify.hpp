// Velmor::Notify: administrator notifications.
//
// This installation has no notification transport: installed() is false
// unless a test (or a later transport) sets a sender.
#pragma once

#include <functional>
#include <string>

namespace Velmor::Notify {

struct Attachment {
    std::string name{};
    std::string content_type{};
    std::string content{};
};

struct NotificationArgs {
    std::string service{};
    std::string call{};
    Attachment attachment{};
    std::string subject{};
};

/// The transport; empty when none is installed.
inline std::function<void(const std::string& cls, const std::string& application, const NotificationArgs&)> sender;

/// Whether the module is available ("loads").
inline bool installed() { return static_cast<bool>(sender); }

/// Sends through the transport; throws PlainError when there is none.
void notification_class(const std::string& cls, const std::string& application, const NotificationArgs& args);

}  // namespace Velmor::Notify
