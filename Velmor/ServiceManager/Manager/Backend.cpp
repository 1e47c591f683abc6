/*
 * Builds and throws the error for an operation that a back-end does not offer for its service.
 */
#include "Velmor/ServiceManager/Manager/Backend.hpp"

#include "Velmor/detail/Runtime.hpp"

namespace Velmor::ServiceManager::Manager {

void Backend::not_supported(std::string_view what) const {
    throw PlainError(class_name() + " cannot " + std::string(what) + " “" + service_ + "” yet.");
}

}  // namespace Velmor::ServiceManager::Manager
