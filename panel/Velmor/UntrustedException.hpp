// Velmor::UntrustedException: an exception whose class name and texts came
// from another process (a forked child).  It is data, not a type to catch
// by: nothing in it is trusted to name a real class of this process.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "Velmor/Value.hpp"

namespace Velmor {

class UntrustedException : public std::runtime_error {
  public:
    struct Options {
        std::string class_;
        std::string string;
        std::string longmess;
        Object metadata;
    };
    explicit UntrustedException(Options options);

    const std::string& class_name() const { return opts_.class_; }
    /// The text without back-trace.
    const std::string& get_string() const { return opts_.string; }
    const std::string& longmess() const { return opts_.longmess; }
    const Object& metadata() const { return opts_.metadata; }
    /// One metadata value; null when absent.
    Value get(std::string_view name) const;
    /// The "error" metadata as a system error number, when it is one.
    std::optional<int> error() const;
    /// The system's message for error(); empty when there is none.
    std::string error_text() const;

  private:
    Options opts_;
};

}  // namespace Velmor
