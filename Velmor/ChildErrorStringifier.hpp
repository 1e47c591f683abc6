// Velmor::ChildErrorStringifier: one wait status, decoded.
//
// The status is the value waitpid() gives: exit code in bits 8-15, signal
// number in bits 0-6, the core-dump flag in bit 7.  A negative status (-1,
// "the command was refused or not started", the convention of the last
// child status) decodes as exit code -1, no signal and no core.
//
// The run object (SafeRun::Object) and the fork-with-result object
// (ForkSync) derive from it and change the phrases and the exception values
// through the virtual hooks; every accessor and phrase goes through the
// virtual program(), so a subclass's program name shows everywhere.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Velmor/Exception.hpp"
#include "Velmor/LocaleString.hpp"
#include "Velmor/Value.hpp"

namespace Velmor {

class ChildErrorStringifier {
  public:
    explicit ChildErrorStringifier(std::optional<int> status = std::nullopt,
                                   std::optional<std::string> program = std::nullopt);
    virtual ~ChildErrorStringifier();
    ChildErrorStringifier(const ChildErrorStringifier&) = default;
    ChildErrorStringifier(ChildErrorStringifier&&) = default;
    ChildErrorStringifier& operator=(const ChildErrorStringifier&) = default;
    ChildErrorStringifier& operator=(ChildErrorStringifier&&) = default;

    /// The raw wait status; none when unset.
    std::optional<int> CHILD_ERROR() const { return _CHILD_ERROR; }
    /// None for a status of 0 (or none); else status >> 8 (-1 for a negative status).
    std::optional<int> error_code() const;
    /// None for a status of 0 (or none); else status & 127 (0 for an exit).
    std::optional<int> signal_code() const;
    /// The name of signal_code() ("KILL"); empty when it has none.
    std::string signal_name() const;
    /// 1 when the child dumped core, else 0.
    int dumped_core() const;
    /// 1 when the program could not be executed (set by subclasses).
    int exec_failed() const { return _exec_failed ? 1 : 0; }
    /// The symbolic error name of the exit code read as an error number
    /// ("ENOENT" for 2); a fixed text when there is no exit code or no name.
    std::string error_name() const;

    virtual std::optional<std::string> program() const { return _PROGRAM_NAME; }
    const std::string& set_program(std::string name);

    /// None for a status of 0; else the phrases joined into one text.
    std::optional<std::string> autopsy() const;
    /// One short text: the signal, else the exit code, else success; plus a
    /// core-dump suffix.
    std::string terse_autopsy() const;
    /// Commands::Signalled, Commands::Failed, or none for success.
    virtual std::optional<Exception> to_exception() const;
    /// Throws to_exception() when there is one; else returns *this.
    const ChildErrorStringifier& die_if_error() const;

  protected:
    // The phrases of autopsy(), as message objects rendered when shown.
    virtual LocaleString _ERROR_PHRASE() const;
    virtual LocaleString _SIGNAL_PHRASE() const;
    virtual std::optional<LocaleString> _core_dump_for_phrase_if_needed() const;
    virtual std::vector<LocaleString> _additional_phrases_for_autopsy() const { return {}; }
    /// Named values added to the exceptions of to_exception().
    virtual Object _extra_error_args_for_die_if_error() const { return {}; }

    std::optional<int> _CHILD_ERROR;
    std::optional<std::string> _PROGRAM_NAME;
    bool _exec_failed = false;
};

}  // namespace Velmor
