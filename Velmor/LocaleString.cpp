#include "Velmor/LocaleString.hpp"

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/JSON.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/Locale/Utils/Fallback.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Warn.hpp"

namespace Velmor {

namespace {
bool g_frozen = false;
std::shared_ptr<const Locale::Handle> g_handle;
}  // namespace

LocaleString::LocaleString(std::string format, std::vector<Value> args)
    : format_(std::move(format)), args_(std::move(args)) {
    if (format_.empty()) throw PlainError("A message object needs a format text.");
}

std::string LocaleString::to_string() const { return _locale()->makevar(format_, args_); }
std::string LocaleString::to_en_string() const { return _locale()->makethis_base(format_, args_); }

LocaleString LocaleString::clone_with_args(std::vector<Value> args) const { return LocaleString(format_, std::move(args)); }

std::vector<Value> LocaleString::to_list() const {
    std::vector<Value> list;
    list.reserve(args_.size() + 1);
    list.emplace_back(format_);
    list.insert(list.end(), args_.begin(), args_.end());
    return list;
}

Value LocaleString::_to_list_ref() const {
    Array frozen;
    frozen.reserve(args_.size() + 2);
    frozen.emplace_back(std::string(CLASS));
    for (auto& v : to_list()) frozen.push_back(std::move(v));
    return Value(std::move(frozen));
}

Value LocaleString::TO_JSON() const { return g_frozen ? _to_list_ref() : Value(to_string()); }

LocaleString::_JSON_MODE::_JSON_MODE() : Finally(&LocaleString::_put_back) {}

LocaleString::_JSON_MODE LocaleString::set_json_to_freeze() {
    g_frozen = true;
    return _JSON_MODE();
}

void LocaleString::_put_back() { g_frozen = false; }

LocaleString LocaleString::thaw(const Value& frozen) {
    if (!frozen.is_array() || frozen.as_array().size() < 2 || !frozen.as_array()[1].is_string())
        throw PlainError("Not a frozen message object: " + JSON::Dump(frozen));
    const Array& list = frozen.as_array();
    return LocaleString(list[1].as_string(), std::vector<Value>(list.begin() + 2, list.end()));
}

int LocaleString::is_frozen(const Value& value) {
    if (!value.is_array() || value.as_array().size() < 2) return 0;
    const Value& head = value.as_array().front();
    return head.is_string() && head.as_string() == CLASS ? 1 : 0;
}

std::string LocaleString::_Velmor_Locale_unavailable::makevar(std::string_view format,
                                                              const std::vector<Value>& args) const {
    ErrnoGuard keep;
    return Locale::Utils::Fallback::interpolate_variables(format, args);
}

std::string LocaleString::_Velmor_Locale_unavailable::makethis_base(std::string_view format,
                                                                    const std::vector<Value>& args) const {
    return makevar(format, args);
}

std::shared_ptr<const Locale::Handle> LocaleString::_locale() {
    if (g_handle) return g_handle;
    {
        ErrnoGuard keep;
        try {
            LoadModule::load_scriptvm_module(LOCALE_MODULE);
            if (const auto* get = LoadModule::find_entry<Locale::GetHandle>(LOCALE_MODULE, "get_handle"))
                g_handle = (*get)();
        } catch (const std::exception& e) {
            detail::warn(std::string("The locale component could not be loaded: ") + e.what());
        }
    }
    if (g_handle) return g_handle;
    return std::make_shared<const _Velmor_Locale_unavailable>();
}

void LocaleString::_clear_locale_cache() { g_handle.reset(); }

}  // namespace Velmor
