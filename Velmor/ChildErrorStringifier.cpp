/*
 * Turns one wait status into an exit code, a signal number and a core flag, and builds texts and
 * exceptions from them. The accessors read the status through CHILD_ERROR(), and the phrases,
 * autopsies and to_exception() work from the accessors, so the bit layout is known in just a few
 * places. Nothing decoded is stored, so every call works from the current status.
 */
#include "Velmor/ChildErrorStringifier.hpp"

#include <fmt/format.h>

#include "Velmor/Config/Constants/Scriptvm.hpp"
#include "Velmor/Errno.hpp"

namespace Velmor {

namespace {

constexpr const char* PHRASE_SEPARATOR = " ";

}  // namespace

ChildErrorStringifier::ChildErrorStringifier(std::optional<int> status, std::optional<std::string> program)
    : _CHILD_ERROR(status), _PROGRAM_NAME(std::move(program)) {}

ChildErrorStringifier::~ChildErrorStringifier() = default;

std::optional<int> ChildErrorStringifier::error_code() const {
    const auto s = CHILD_ERROR();
    if (!s || *s == 0) return std::nullopt;
    if (*s < 0) return -1;
    // A status of 512 gives 2. A child killed by signal 9 has status 9 and gives 0 here, not none,
    // which is why autopsy() and to_exception() fold none and 0 together with value_or(0).
    return (*s >> 8) & 0xff;
}

std::optional<int> ChildErrorStringifier::signal_code() const {
    const auto s = CHILD_ERROR();
    if (!s || *s == 0) return std::nullopt;
    if (*s < 0) return 0;
    // The mask drops the core flag: 139 is 128 + 11 and gives signal 11.
    return *s & 127;
}

std::string ChildErrorStringifier::signal_name() const {
    const auto sig = signal_code();
    if (!sig || *sig == 0) return {};
    const auto& names = Config::Constants::Scriptvm::SIGNAL_NAME();
    const auto it = names.find(*sig);
    return it == names.end() ? std::string() : it->second;
}

int ChildErrorStringifier::dumped_core() const {
    const auto s = CHILD_ERROR();
    // The test for a positive status matters: -1 has all its bits set and would otherwise read as
    // a core dump.
    return (s && *s > 0 && (*s & 128)) ? 1 : 0;
}

std::string ChildErrorStringifier::error_name() const {
    const auto code = error_code();
    if (!code) return "(no error)";
    if (auto name = Errno::get_name_for_errno_number(*code)) return *name;
    return "(unknown error)";
}

const std::string& ChildErrorStringifier::set_program(std::string name) {
    _PROGRAM_NAME = std::move(name);
    return *_PROGRAM_NAME;
}

LocaleString ChildErrorStringifier::_ERROR_PHRASE() const {
    const int code = error_code().value_or(0);
    if (const auto p = program()) return LocaleString::make("“[_1]” reported error code “[_2]” when it ended.", *p, code);
    return LocaleString::make("The subprocess reported error code “[_1]” when it ended.", code);
}

LocaleString ChildErrorStringifier::_SIGNAL_PHRASE() const {
    const int sig = signal_code().value_or(0);
    if (const auto p = program())
        return LocaleString::make("“[_1]” ended because it received the “[_2]” signal ([_3]).", *p, signal_name(), sig);
    return LocaleString::make("The subprocess ended because it received the “[_1]” signal ([_2]).", signal_name(), sig);
}

std::optional<LocaleString> ChildErrorStringifier::_core_dump_for_phrase_if_needed() const {
    if (dumped_core()) return LocaleString("The subprocess dumped a core file.");
    return std::nullopt;
}

std::optional<std::string> ChildErrorStringifier::autopsy() const {
    const auto s = CHILD_ERROR();
    if (!s || *s == 0) return std::nullopt;
    std::vector<std::string> phrases;
    // The exit code decides the phrase. Status 9 has code 0 and gets the signal phrase; -1 has
    // code -1 and gets the error phrase.
    phrases.push_back((error_code().value_or(0) != 0 ? _ERROR_PHRASE() : _SIGNAL_PHRASE()).to_string());
    if (const auto core = _core_dump_for_phrase_if_needed()) phrases.push_back(core->to_string());
    for (const auto& p : _additional_phrases_for_autopsy()) phrases.push_back(p.to_string());
    return fmt::format("{}", fmt::join(phrases, PHRASE_SEPARATOR));
}

std::string ChildErrorStringifier::terse_autopsy() const {
    std::string text;
    if (const int sig = signal_code().value_or(0); sig != 0) {
        text = fmt::format("killed by signal {} ({})", signal_name(), sig);
    } else if (const int code = error_code().value_or(0); code != 0) {
        text = fmt::format("exit {}", code);
    } else {
        text = "OK";
    }
    if (dumped_core()) text += " (core dumped)";
    return text;
}

std::optional<Exception> ChildErrorStringifier::to_exception() const {
    const int sig = signal_code().value_or(0);
    const int code = error_code().value_or(0);
    // An unset status and 0 both end here. A status of -1 passes with signal 0 and code -1, so it
    // becomes Commands::Failed with exit_code -1.
    if (sig == 0 && code == 0) return std::nullopt;
    Object params;
    params["program"] = program() ? Value(*program()) : Value();
    const char* type = "Commands::Failed";
    if (sig != 0) {
        params["signal"] = sig;
        type = "Commands::Signalled";
    } else {
        params["exit_code"] = code;
    }
    // Merged last, so a subclass's value replaces one of the same name set above.
    for (auto& [k, v] : _extra_error_args_for_die_if_error()) params[k] = v;
    return Exception::create(type, std::move(params));
}

const ChildErrorStringifier& ChildErrorStringifier::die_if_error() const {
    if (auto e = to_exception()) throw *e;
    return *this;
}

}  // namespace Velmor
