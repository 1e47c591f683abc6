// Velmor::Exception: every failure one part of the command reports to another.
//
// One concrete class carries the type name ("Services::NotConfigured"), so
// that catchers test class names with patterns and with isa() exactly as the
// panel's own code does, and so that an exception handed back from a child
// process can be rebuilt under its original type.  The class name is
// "Velmor::Exception::" followed by the type name.
//
// An exception holds either a message (a translatable format with positional
// arguments "[_1]", "[_2]" ...; or a raw text never translated) or only
// parameters, from which the type's catalogue template builds the text.  The
// parameter "error" is always the error number of the failed call.
//
// create() builds and returns an exception; the caller throws it.  The
// stack trace is taken at creation unless a suppressor guard is held.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Value.hpp"

namespace Velmor {

class Exception : public std::exception {
  public:
    static constexpr std::string_view PREFIX = "Velmor::Exception::";

    /// Set when the exception front is loaded; belongs to message translation.
    inline static int LOCALIZE_STRINGS = 1;

    /// Bare: the type alone (no message, no parameters).
    static Exception create(std::string_view type);
    /// Parameters: the type and a map from names to values.
    static Exception create(std::string_view type, Object params);
    /// Message: a format with positional arguments "[_1]" ..., and optionally
    /// parameters (which "[name]" in the format also shows).
    static Exception create(std::string_view type, std::string format, Array args = {}, Object params = {});
    /// A raw, untranslated message text.
    static Exception create_raw(std::string_view type, std::string text);

    /// Type name without the prefix ("Files::OpenFailed").
    const std::string& type() const { return type_; }
    /// Full class name ("Velmor::Exception::Files::OpenFailed").
    std::string class_name() const;
    /// True for the class itself, its families ("Velmor::Exception::Files")
    /// and the root "Velmor::Exception".  A name without the
    /// "Velmor::Exception::" prefix is taken as a type name.  The family
    /// words "Service" and "Services" are one family.
    bool isa(std::string_view cls) const;

    /// One parameter; null when absent.
    Value get(std::string_view name) const;
    void set(std::string_view name, Value value);
    /// The parameter map (_metadata), keys sorted.
    const Object& metadata() const { return metadata_; }
    /// The "error" parameter, when it holds a number.
    std::optional<int> error() const;

    /// The message without the stack trace and without the identifier.
    std::string get_string() const;
    std::string get_string_no_id() const { return get_string(); }
    /// The stack trace text; empty when created under a suppressor.
    std::string longmess() const;
    /// The full text: identifier, message and stack trace.
    std::string to_string() const;
    /// The same without the identifier.
    std::string to_string_no_id() const;
    std::string to_en_string() const { return to_string(); }
    std::string to_en_string_no_id() const { return to_string_no_id(); }
    std::string to_locale_string() const { return to_string(); }
    std::string to_locale_string_no_id() const { return to_string_no_id(); }

    const std::string& id() const { return id_; }
    void set_id(std::string id);

    /// Sets a stack trace taken elsewhere (an exception rebuilt from a child).
    void set_longmess(std::string trace);

    void add_auxiliary_exception(const Exception& e);
    const std::vector<Exception>& get_auxiliary_exceptions() const { return auxiliary_; }

    const char* what() const noexcept override;

    /// Exceptions created while the returned guard lives carry no trace.
    class [[nodiscard]] StackTraceSuppressor {
      public:
        StackTraceSuppressor();
        StackTraceSuppressor(const StackTraceSuppressor&) = delete;
        StackTraceSuppressor& operator=(const StackTraceSuppressor&) = delete;
        ~StackTraceSuppressor();
    };
    static StackTraceSuppressor get_stack_trace_suppressor() { return {}; }

    /// Number of Exception objects created so far (for tests of the
    /// suppressor and the hand-back paths).
    static unsigned long created_count();

  private:
    explicit Exception(std::string_view type);

    std::string type_;
    std::optional<std::string> format_;  // translatable format
    Array args_;
    std::optional<std::string> raw_;     // raw text
    Object metadata_;
    std::string id_;
    std::vector<void*> frames_;
    std::optional<std::string> trace_;   // set_longmess
    std::vector<Exception> auxiliary_;
    mutable std::string what_;
};

/// True when the class name belongs to the service family, spelt either
/// "Velmor::Exception::Services::" or "Velmor::Exception::Service::".
bool is_service_exception_class(std::string_view class_name);

/// The text of an errno value the way exception messages show it: the
/// system's message and the number, "No such file or directory (2)".
/// Never fails.
std::string errno_text(int error);

}  // namespace Velmor
