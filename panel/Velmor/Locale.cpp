#include "Velmor/Locale.hpp"

#include "Velmor/LoadModule.hpp"
#include "Velmor/Locale/Utils/Fallback.hpp"

namespace Velmor::Locale {

namespace {

class BaseLanguage final : public Handle {
  public:
    std::string makevar(std::string_view format, const std::vector<Value>& args) const override {
        return Utils::Fallback::interpolate_variables(format, args);
    }
    std::string makethis_base(std::string_view format, const std::vector<Value>& args) const override {
        return Utils::Fallback::interpolate_variables(format, args);
    }
};

}  // namespace

std::shared_ptr<const Handle> get_handle() {
    static const auto handle = std::make_shared<const BaseLanguage>();
    return handle;
}

VELMOR_REGISTER_MODULE("Velmor::Locale") {
    LoadModule::provide<GetHandle>("Velmor::Locale", "get_handle", GetHandle(&get_handle));
}

}  // namespace Velmor::Locale
