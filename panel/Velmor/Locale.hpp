// Velmor::Locale: the panel's locale component, as far as the command needs
// it: a handle whose makevar (the current locale) and makethis_base (the
// base language) fill a format's arguments in.  The command ships no
// translations, so both give the base-language text.
//
// Formats use bracket notation: [_1], [_2] ... stand for the arguments;
// ~[ ~] ~~ and ~, are a literal bracket, tilde and comma.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Value.hpp"

namespace Velmor::Locale {

class Handle {
  public:
    virtual ~Handle() = default;
    /// The text in the current locale.
    virtual std::string makevar(std::string_view format, const std::vector<Value>& args) const = 0;
    /// The text in the base language.
    virtual std::string makethis_base(std::string_view format, const std::vector<Value>& args) const = 0;
};

/// The handle for the server's locale.
std::shared_ptr<const Handle> get_handle();

/// The module entry through which loaders reach get_handle().
using GetHandle = std::function<std::shared_ptr<const Handle>()>;

}  // namespace Velmor::Locale
