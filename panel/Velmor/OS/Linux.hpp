// Velmor::OS::Linux: the generic operating-system class of the panel, and
// the base of the per-distribution classes (Velmor::OS::Debian12 ...).
//
// A class answers from its fact table: the generic values below, then what
// each distribution family and version changes.  Two facts are answered
// from the running system, never from the table: is_systemd (systemd is
// the init process now) and setup_tz_method (the time-date control program
// needs a running systemd; without it the clock settings file is used).
#pragma once

#include <string>
#include <string_view>

#include "Velmor/OS.hpp"
#include "Velmor/Value.hpp"

namespace Velmor::OS {

class Linux : public Distribution {
  public:
    /// A class named `name` answering the generic facts changed by `changes`
    /// (an object of fact name -> value).
    Linux(Record record, std::string name = std::string(GENERIC_CLASS), Object changes = {});

    std::string class_name() const override { return name_; }
    bool can(std::string_view fact) const override;
    Value call(std::string_view fact, const Array& args) const override;

    /// The generic fact table.
    static const Object& generic_facts();

  private:
    std::string name_;
    /// What this class answers differently from generic_facts().
    Object changes_;
};

/// Builds what a per-distribution class changes in the generic facts.
using FactChanges = Object (*)();

/// Registers a per-distribution class under its name, answering the
/// generic facts changed by what `changes` builds.  The table is built when
/// an object of the class is made, never at start-up: the program carries
/// every distribution's class and needs at most one.
void register_distribution(std::string_view name, FactChanges changes);

}  // namespace Velmor::OS
