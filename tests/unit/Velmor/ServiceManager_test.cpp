/*
 * Checks how create() turns a service name into an object: a class built into the program, one
 * loaded from a module, the generic Base when only an init script exists, or an exception whose
 * class tells the reason. The fixture points the module, custom, init script, marker and lock
 * paths at the test's own directories and collects warnings in a list. Each test then sets up
 * files, calls create() and looks at the object or exception and at the warnings.
 */
#include "Velmor/ServiceManager.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "Velmor/Exception.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/LoadModule/Custom.hpp"
#include "Velmor/Rekindle/Initd.hpp"
#include "Velmor/Rekindle/Lock.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Warn.hpp"
#include "tests/unit/support/LockProbe.hpp"

namespace Velmor::ServiceManager::Services {

// A class of the program itself (registered at start-up like a loaded one).
class Velmortestown final : public Base {
  public:
    static constexpr const char* CLASS_NAME = "Velmor::ServiceManager::Services::Velmortestown";
    // Records how many options reached the constructor, which lets a test see that create() passed
    // on the whole list and not just the service name.
    explicit Velmortestown(const Options& args) : Base(args), extra(args.size()) {}
    std::string class_name() const override { return CLASS_NAME; }
    std::size_t extra;
};

}  // namespace Velmor::ServiceManager::Services

// Makes the class known to create() without a module file. The service "velmortestown" finds it
// because its class word is "Velmortestown", the last part of CLASS_NAME.
VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Velmortestown)

namespace Velmor::ServiceManager {
namespace {

namespace fs = std::filesystem;

// Without the environment variable this is "./modules", which depends on the directory the tests
// are run from.
std::string module_dir() {
    const char* dir = std::getenv("VELMOR_TEST_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/modules";
}

// The order of the members matters: dir_ is read from scratch_, and the overrides are built from
// dir_. In reverse, the overrides are undone before the directory object goes away.
class FactoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(dir_ + "/initd");
        fs::create_directory(dir_ + "/custom");
    }

    void add_init_script(const std::string& service) {
        const std::string path = dir_ + "/initd/" + service;
        // The stream is a temporary, so the file is written and closed before its mode is changed.
        // The executable bit is required: a script without it does not count as a service.
        std::ofstream(path) << "#!/bin/false\n";
        ::chmod(path.c_str(), 0755);
    }
    // An empty file is enough, since it is the marker's presence that changes the outcome.
    void add_marker() { std::ofstream(dir_ + "/marker") << ""; }

    test::ScratchDir scratch_{"factory-test"};
    const std::string dir_ = scratch_.path();
    Local<std::vector<std::string>> inc_{LoadModule::INC, {module_dir()}};
    Local<std::string> custom_{LoadModule::Custom::_CUSTOM_MODULES_DIR, dir_ + "/custom"};
    Local<std::string> initd_{Rekindle::Initd::INIT_D_DIR, dir_ + "/initd"};
    Local<std::string> marker_{CLASS_LOAD_FAILURE_MARKER, dir_ + "/marker"};
    Local<std::string> locks_{Rekindle::Lock::LOCK_BASE, dir_ + "/lock."};
    // Declared before warn_, whose handler appends to it, so the list exists for as long as the
    // handler is installed.
    std::vector<std::string> warnings_;
    Local<std::function<void(const std::string&)>> warn_{detail::warn_handler,
                                                         [this](const std::string& w) { warnings_.push_back(w); }};
};

// The first letter is raised and each "-" or "." becomes "_"; other characters stay, so "a.b-c"
// gives "A_b_c". A slash passes through too ("a/b" gives "A/b"), so this function does not
// validate names; create() rejects such a name itself.
TEST_F(FactoryTest, ClassWordsKeepTheLength) {
    const std::pair<const char*, const char*> cases[] = {
        {"rkdemo", "Rkdemo"},     {"exim", "Exim"},         {"php-fpm", "Php_fpm"},
        {"a.b-c", "A_b_c"},       {"1abc", "1abc"},         {"a/b", "A/b"},
        {"Mixed", "Mixed"},       {"x", "X"},               {"velmor-php-fpm", "Velmor_php_fpm"},
    };
    for (const auto& [service, word] : cases) {
        EXPECT_EQ(class_word(service), word);
        EXPECT_EQ(class_word(service).size(), std::string(service).size());
    }
    EXPECT_EQ(class_word("fourteen-chars").size(), 14u);
}

TEST_F(FactoryTest, OwnClassWinsOverAnInitScriptAndGetsTheWholeOptionList) {
    // With this script alone the service could be served by the generic class, so the checks below
    // show that the program's own class is preferred.
    add_init_script("velmortestown");
    auto obj = create({{"service", "velmortestown"}, {"verbose", 0}});
    EXPECT_EQ(obj->class_name(), "Velmor::ServiceManager::Services::Velmortestown");
    EXPECT_FALSE(obj->is_generic_service());
    // The cast is unchecked and relies on the class name tested above. The two options are service
    // and verbose.
    EXPECT_EQ(static_cast<Services::Velmortestown&>(*obj).extra, 2u);
    EXPECT_NE(obj->lock(), nullptr);  // BUILD ran
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(FactoryTest, TheSampleModuleLoadsWithItsActions) {
    auto obj = create({{"service", "rkdemo"}});
    EXPECT_EQ(obj->class_name(), "Velmor::ServiceManager::Services::Rkdemo");
    EXPECT_EQ(obj->service(), "rkdemo");
    // can() takes the full method name with its "custom_" prefix, while call_custom_action() below
    // takes the bare action, "fail" for custom_fail.
    for (const char* action : {"custom_hello", "custom_fail", "custom_slow", "custom_notinstalled", "start_check"}) {
        EXPECT_TRUE(obj->can(action)) << action;
    }
    EXPECT_FALSE(obj->can("custom_restart"));
    try {
        obj->call_custom_action("fail");
        // Reached only if the action returned without throwing.
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.class_name(), "Velmor::Exception::Services::StartFailed");
    }
    EXPECT_TRUE(warnings_.empty());
}

// The failure table: a class that fails to load, a class that does not
// exist, and neither, with and without an init script and the marker.
TEST_F(FactoryTest, FallBacksAndFailures) {
    // A class that fails to load costs one warning whatever happens next. An init script then
    // rescues it as a generic service; without one, the marker decides between LoadFailed and
    // NotFound. For a class that does not exist the marker changes nothing. Malformed names are
    // refused without a warning, even when a matching init script is there, as
    // "velmor-test-mis?ing" shows.
    struct Case {
        const char* service;
        bool init_script;
        bool marker;
        const char* result;  // "generic", or the exception class
        std::size_t warnings;
    };
    const Case cases[] = {
        {"rkbroken", true, false, "generic", 1},
        {"rkbroken", false, false, "Velmor::Exception::Services::NotFound", 1},
        {"rkbroken", false, true, "Velmor::Exception::Modules::LoadFailed", 1},
        {"velmor-test-missing", true, true, "generic", 0},
        {"velmor-test-missing", false, false, "Velmor::Exception::Services::NotFound", 0},
        {"velmor-test-missing", false, true, "Velmor::Exception::Services::NotFound", 0},
        {"no/such", false, false, "Velmor::Exception::Names::ForbiddenCharacters", 0},
        {"..", false, false, "Velmor::Exception::Names::Reserved", 0},
        {"rkbro*", false, false, "Velmor::Exception::Params::Invalid", 0},
        {"velmor-test-mis?ing", true, false, "Velmor::Exception::Params::Invalid", 0},
        {"foo@bar", false, false, "Velmor::Exception::Params::Invalid", 0},
        {"two words", false, false, "Velmor::Exception::Params::Invalid", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.service) + (c.init_script ? " +init" : "") + (c.marker ? " +marker" : ""));
        // Rebuilds the state from nothing, so that no script, marker or warning of the previous
        // case can affect this one.
        fs::remove_all(dir_ + "/initd");
        fs::create_directory(dir_ + "/initd");
        fs::remove(dir_ + "/marker");
        if (c.init_script) add_init_script(c.service);
        if (c.marker) add_marker();
        warnings_.clear();
        try {
            auto obj = create({{"service", c.service}, {"longmess", "called from the test"}});
            // Both ways out compare with the same field. If create() returns where an exception
            // class was expected, this check fails; if it throws where "generic" was expected, the
            // comparison in the handler fails.
            EXPECT_STREQ(c.result, "generic");
            EXPECT_EQ(obj->class_name(), "Velmor::ServiceManager::Base");
            EXPECT_TRUE(obj->is_generic_service());
            EXPECT_EQ(obj->service(), c.service);
        } catch (const Exception& e) {
            EXPECT_EQ(e.class_name(), c.result);
            // NotFound has to carry the service name and the caller's longmess text unchanged.
            if (e.class_name() == "Velmor::Exception::Services::NotFound") {
                EXPECT_EQ(e.get("service").to_string(), c.service);
                EXPECT_EQ(e.get("longmess").to_string(), "called from the test");
            }
        }
        EXPECT_EQ(warnings_.size(), c.warnings);
        if (!warnings_.empty()) {
            EXPECT_NE(warnings_[0].find("Rkbroken"), std::string::npos) << warnings_[0];
        }
    }
}

TEST_F(FactoryTest, AServiceIsRequired) {
    // A missing service, an empty one and the string "0" are all treated as no service given.
    for (const Options& opts : {Options{}, Options{{"service", ""}}, Options{{"service", "0"}}}) {
        EXPECT_THROW(create(opts), PlainError);
    }
}

TEST_F(FactoryTest, ANonExecutableInitScriptDoesNotCount) {
    // The helper makes the script executable and the next line takes that away, so the mode is all
    // that separates it from a script that counts.
    add_init_script("velmor-test-plain");
    ::chmod((dir_ + "/initd/velmor-test-plain").c_str(), 0644);
    EXPECT_FALSE(Rekindle::Initd::has_service_via_initd("velmor-test-plain"));
    // A directory normally has its execute bits set, so testing for execute permission alone would
    // accept it.
    fs::create_directory(dir_ + "/initd/velmor-test-dir");
    EXPECT_FALSE(Rekindle::Initd::has_service_via_initd("velmor-test-dir"));
    // An empty name is simply answered with false, whereas a name that leaves the directory,
    // below, is an error and throws.
    EXPECT_FALSE(Rekindle::Initd::has_service_via_initd(""));
    EXPECT_THROW(Rekindle::Initd::has_service_via_initd("../x"), Exception);
}

}  // namespace
}  // namespace Velmor::ServiceManager
