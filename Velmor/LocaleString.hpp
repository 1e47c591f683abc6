// Velmor::LocaleString: a message kept as its format and arguments, and
// translated only when it is shown.
//
// The format is in the panel's bracket notation ([_1], [_2] ...).  The
// translation comes from the locale component (Velmor::Locale); when that
// cannot be loaded, every attempt warns and the arguments are still filled
// in, untranslated.  Objects are immutable.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Finally.hpp"
#include "Velmor/Locale.hpp"
#include "Velmor/Value.hpp"

namespace Velmor {

class LocaleString {
  public:
    static constexpr std::string_view CLASS = "Velmor::LocaleString";
    /// The locale component's module name (tests point it at a missing one).
    inline static std::string LOCALE_MODULE = "Velmor::Locale";

    /// Throws PlainError when the format is empty.
    explicit LocaleString(std::string format, std::vector<Value> args = {});
    template <typename... A>
    static LocaleString make(std::string format, A&&... args) {
        return LocaleString(std::move(format), std::vector<Value>{Value(std::forward<A>(args))...});
    }

    /// The text in the current locale.
    std::string to_string() const;
    /// The text in the base language.
    std::string to_en_string() const;
    /// The same format with other arguments.
    LocaleString clone_with_args(std::vector<Value> args) const;
    /// The format, then the arguments.
    std::vector<Value> to_list() const;
    const std::string& format() const { return format_; }
    const std::vector<Value>& args() const { return args_; }

    /// What the object is written as in JSON: to_string(), or the frozen
    /// form while a freeze guard lives.
    Value TO_JSON() const;
    /// The frozen form: the class name, the format, the arguments.
    Value _to_list_ref() const;

    /// The freeze guard: while it lives, TO_JSON() gives the frozen form.
    class _JSON_MODE : public Finally {
      public:
        _JSON_MODE();
    };
    /// Switches TO_JSON() to the frozen form until the guard is released.
    [[nodiscard]] static _JSON_MODE set_json_to_freeze();
    /// Makes TO_JSON() answer to_string() again.
    static void _put_back();

    /// An object from a frozen form (its first element skipped); throws
    /// PlainError naming the value when it is not a list of a format and
    /// arguments.
    static LocaleString thaw(const Value& frozen);
    /// 1 when the value is a list of two elements or more whose first is
    /// this class's name; else 0.
    static int is_frozen(const Value& value);

    /// The stand-by handle used while the locale component is missing.
    class _Velmor_Locale_unavailable final : public Locale::Handle {
      public:
        std::string makevar(std::string_view format, const std::vector<Value>& args) const override;
        std::string makethis_base(std::string_view format, const std::vector<Value>& args) const override;
    };
    /// The cached locale handle, or a new stand-by (not cached) when the
    /// component cannot be loaded.
    static std::shared_ptr<const Locale::Handle> _locale();
    /// Forgets the cached handle (for tests).
    static void _clear_locale_cache();

  private:
    std::string format_;
    std::vector<Value> args_;
};

}  // namespace Velmor
