#include "Velmor/ServiceManager.hpp"

#include <array>
#include <sys/stat.h>

#include "Velmor/Carp.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/LoadModule/Custom.hpp"
#include "Velmor/LoadModule/Utils.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/Rekindle/Initd.hpp"
#include "Velmor/Rekindle/Systemd.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/Validate/FilesystemNodeName.hpp"
#include "Velmor/Validate/Service.hpp"
#include "Velmor/detail/Warn.hpp"

namespace Velmor::ServiceManager {

namespace {

using Table = std::array<char, 256>;

// A table that maps each `from` character to the `to` character at the same
// position and leaves every other character.
Table one_for_one(std::string_view from, std::string_view to) {
    Table t{};
    for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = static_cast<char>(c);
    for (std::size_t i = 0; i < from.size(); ++i) t[static_cast<unsigned char>(from[i])] = to[i];
    return t;
}

// The three tables of the class word: hyphens become underscores, the first
// character is capitalised, dots become underscores.  Every other character
// stays, so a name with characters outside \w still yields a class word of
// its length (and no valid class name).
const Table& hyphen_table() {
    static const Table t = one_for_one("-", "_");
    return t;
}
const Table& first_char_table() {
    static const Table t = one_for_one("abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return t;
}
const Table& dot_table() {
    static const Table t = one_for_one(".", "_");
    return t;
}

char through(const Table& t, char c) { return t[static_cast<unsigned char>(c)]; }

const Value* option(const Options& opts, std::string_view name) {
    const Value* found = nullptr;
    for (const auto& [key, value] : opts) {
        if (key == name) found = &value;  // the last pair wins, as in a map
    }
    return found;
}

bool exists(const std::string& path) {
    ErrnoGuard keep;
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

enum class Failure { Missing, Broken, Other };

// What a failed class load means: a missing module file (no class), a
// loader failure of a class that exists but does not load, or something
// else.  The type test itself may fail; that counts as "something else".
Failure classify(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        try {
            if (!e.isa("Velmor::Exception::Modules::LoadFailed")) return Failure::Other;
            return LoadModule::is_not_found_error(e.get(LoadModule::LOAD_ERROR_FIELD).to_string()) ? Failure::Missing
                                                                                                   : Failure::Broken;
        } catch (const std::exception&) {
            return Failure::Other;
        }
    } catch (const std::exception&) {
        return Failure::Other;
    }
}

// The class exists but does not load: say so on standard error, since the
// service then falls back to (or fails without) its own class.
void warn_broken_class(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        Velmor::detail::warn(e.to_string());
    }
}

}  // namespace

std::string class_word(std::string_view service) {
    std::string word(service);
    for (char& c : word) c = through(hyphen_table(), c);
    if (!word.empty()) word[0] = through(first_char_table(), word[0]);
    for (char& c : word) c = through(dot_table(), c);
    return word;
}

std::unique_ptr<Base> create(const Options& opts) {
    const Value* service_opt = option(opts, "service");
    if (!service_opt || !is_true(*service_opt)) {
        LoadModule::load_scriptvm_module("Velmor::Carp");
        throw PlainError(Carp::safe_longmess("A service object needs the option “service”."));
    }
    const std::string service = service_opt->to_string();
    const std::string class_name = std::string(Base::SERVICES_PREFIX) + class_word(service);

    std::exception_ptr load_failure;
    if (LoadModule::Utils::is_valid_module_name(class_name)) {
        const ServiceFactory* ctor = nullptr;
        try {
            LoadModule::Custom::load_scriptvm_module(class_name);
            ctor = LoadModule::find_entry<ServiceFactory>(class_name, "new");
            if (!ctor) {
                ErrnoGuard keep;
                throw Exception::create("Modules::LoadFailed",
                                        Object{{"module", class_name},
                                               {std::string(LoadModule::LOAD_ERROR_FIELD),
                                                "the module loaded but provides no service class"}});
            }
        } catch (const std::exception&) {
            load_failure = std::current_exception();
            ctor = nullptr;
        }
        if (ctor) {
            // The constructor's and BUILD's exceptions are the caller's.
            std::unique_ptr<Base> obj = (*ctor)(opts);
            obj->BUILD();
            return obj;
        }
        // A missing class file is no failure: the service simply has no
        // class, and NotFound is the answer below whatever the marker says.
        switch (classify(load_failure)) {
            case Failure::Missing: load_failure = nullptr; break;
            case Failure::Broken: warn_broken_class(load_failure); break;
            case Failure::Other: break;
        }
    }

    Validate::FilesystemNodeName::validate_or_die(service);
    // Only a plain name is handed to the init scripts' directory and to
    // systemd, where "*" or "?" would be a pattern matching other units.
    Validate::Service::validate_or_die(service);

    if (Rekindle::Initd::has_service_via_initd(service) || Rekindle::Systemd::has_service_via_systemd(service)) {
        Options with_flag = opts;
        with_flag.emplace_back(std::string(Base::GENERIC_FLAG), 1);
        return Base::construct<Base>(with_flag);
    }

    if (!load_failure || !exists(CLASS_LOAD_FAILURE_MARKER)) {
        ErrnoGuard keep;
        const Value* longmess = option(opts, "longmess");
        throw Exception::create("Services::NotFound",
                                Object{{"service", service}, {"longmess", longmess ? *longmess : Value()}});
    }
    std::rethrow_exception(load_failure);
}

}  // namespace Velmor::ServiceManager
