// Velmor::ServiceManager: the factory that turns a service name into its
// service object.
//
// It prefers the service's own class, Velmor::ServiceManager::Services::<Word>
// (a loadable module of the installation, Velmor/ServiceManager/Services/
// <Word>.so, the custom module directory first); without one, a plain
// Velmor::ServiceManager::Base serves a service that has an init script or a
// systemd unit.  The factory keeps no state.
//
// Per-service classes register their constructor when their module is
// loaded: put VELMOR_SERVICE_CLASS(ClassType) in the module's source.
// A class compiled into the program registers at start-up the same way.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Velmor/LoadModule.hpp"
#include "Velmor/ServiceManager/Base.hpp"

namespace Velmor::ServiceManager {

/// The file whose mere existence makes a class that fails to load an error
/// of its own (instead of NotFound) when nothing else serves the service.
inline std::string CLASS_LOAD_FAILURE_MARKER = std::string(Config::Install::ETC_DIR) + "/rekindle_strict_classes";

/// The service object for the options (`service` required, `longmess`
/// optional; the whole list goes to the constructor).  Throws PlainError
/// without a service; the name validation's exception for an invalid name
/// without a class; Services::NotFound when nothing serves the service; the
/// class's load failure itself when the marker file exists; whatever the
/// constructor or BUILD throws.
std::unique_ptr<Base> create(const Options& opts);

/// The class word of a service name: as many characters as the name.
std::string class_word(std::string_view service);

/// What a per-service module provides under (class name, "new"): builds the
/// object from the options (without BUILD, which the factory runs).
using ServiceFactory = std::function<std::unique_ptr<Base>(const Options&)>;

}  // namespace Velmor::ServiceManager

/// Registers the per-service class T (T::CLASS_NAME is its full name) when
/// the module that holds this line is loaded.  One class per module.
#define VELMOR_SERVICE_CLASS(T)                                                                        \
    VELMOR_REGISTER_MODULE(T::CLASS_NAME) {                                                            \
        ::Velmor::LoadModule::provide<::Velmor::ServiceManager::ServiceFactory>(                       \
            T::CLASS_NAME, "new",                                                                      \
            [](const ::Velmor::ServiceManager::Options& o) -> std::unique_ptr<::Velmor::ServiceManager::Base> { \
                return std::make_unique<T>(o);                                                         \
            });                                                                                        \
    }
