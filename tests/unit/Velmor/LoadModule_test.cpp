/*
 * Exercises loading shared-object modules by name: a name is checked, turned into a relative path
 * and looked up in the directories of INC, and the file counts as a module only if it registers
 * under the requested name. Tests replace INC through Local for their own scope, but a module once
 * loaded stays loaded for later calls, which decides which fixture names a test can use. Failures
 * arrive as exceptions, and the text in LOAD_ERROR_FIELD tells an absent file from one that was
 * found and could not be used.
 */
#include "Velmor/LoadModule.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "Velmor/Exception.hpp"
#include "Velmor/LoadModule/Custom.hpp"
#include "Velmor/LoadModule/Name.hpp"
#include "Velmor/LoadModule/Utils.hpp"
#include "tests/unit/support/FrameFixture.hpp"

namespace Velmor::LoadModule {
namespace {

using Where = std::function<std::string()>;

const std::string MODULES = VELMOR_FRAME_TEST_MODULES;
// The std and custom trees both hold modules of the same name. The "where" entry of a module
// answers with its tree, so a test can see which copy was loaded.
const std::string STD_DIR = MODULES + "/std";
const std::string CUSTOM_DIR = MODULES + "/custom";

// Returns the exception by value, since the caught reference does not outlive the handler. If the
// load succeeds, the test is marked failed and a placeholder goes back, so the caller's checks
// still run. Exceptions of other types pass through.
Exception load_failure(std::string_view name) {
    try {
        load_scriptvm_module(name);
    } catch (const Exception& e) {
        return e;
    }
    ADD_FAILURE() << name << " loaded";
    return Exception::create("Test::Unreachable");
}

std::string error_text(const Exception& e) { return e.get(LOAD_ERROR_FIELD).to_string(); }

TEST(LoadModule, ModuleNamesAndPaths) {
    // A single apostrophe separates name parts just as a double colon does. Two in a row are
    // refused, as is a separator at the end, because a part would be empty.
    for (const char* good : {"Foo::Bar", "_x", "Foo'Bar", "Velmor::ServiceManager::Services::Exim2"})
        EXPECT_TRUE(is_valid_module_name(good)) << good;
    for (const char* bad : {"1Foo", "Foo::", "Foo::-x", "Foo::Bar::", "", "Foo:Bar", "Foo/Bar", "Fo o", "Foo''Bar"})
        EXPECT_FALSE(is_valid_module_name(bad)) << bad;
    EXPECT_EQ(Utils::module_path("Velmor::Exception::CORE"), "Velmor/Exception/CORE.so");
    EXPECT_EQ(Utils::module_path("Foo'Bar"), "Foo/Bar.so");
    // Text that is already a path comes back unchanged, with no second suffix.
    EXPECT_EQ(Utils::module_path("Foo/Bar.so"), "Foo/Bar.so");
    // A lone colon is kept; separators are taken left to right.
    EXPECT_EQ(Utils::module_path("Foo:Bar:::Baz"), "Foo:Bar/:Baz.so");
    EXPECT_EQ(Utils::module_path(""), "");
    // Both the quote and the backslash gain a backslash, so the text cannot end the quoted string
    // early.
    EXPECT_EQ(_single_quote(R"(it's a \ test)"), R"('it\'s a \\ test')");
}

TEST(LoadModule, BuiltInModulesAreLoadedAlready) {
    // With no directory to search, success can only come from what is built into the program.
    Local<std::vector<std::string>> nowhere(INC, {});
    EXPECT_EQ(load_scriptvm_module("Velmor::Carp"), "Velmor::Carp");
    EXPECT_TRUE(module_is_loaded("Velmor::Output::Formatted::HTML"));
    EXPECT_TRUE(loadmodule("Exception::CORE"));
    const auto all = loaded_modules();
    const auto it = std::find_if(all.begin(), all.end(), [](const LoadedModule& m) { return m.path == "Velmor/Carp.so"; });
    // Has to stop the test here, as the next line dereferences the iterator.
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->origin, "(built-in)");
}

TEST(LoadModule, RefusesForbiddenAndInvalidNames) {
    // A parent-directory part has an error class of its own, apart from names that are merely
    // malformed.
    EXPECT_TRUE(load_failure("Velmor::..::x").isa("Modules::NameForbidden"));
    const auto invalid = load_failure("1Foo::Bar");
    EXPECT_TRUE(invalid.isa("Params::Invalid"));
    EXPECT_NE(invalid.get_string().find("1Foo::Bar"), std::string::npos);
}

TEST(LoadModule, MissingModuleIsNotFoundAndStaysUnloaded) {
    Local<std::vector<std::string>> path(INC, {STD_DIR});
    const auto e = load_failure("Velmor::Test::NoSuchModule");
    ASSERT_TRUE(e.isa("Velmor::Exception::Modules::LoadFailed"));
    EXPECT_EQ(e.get("module").to_string(), "Velmor::Test::NoSuchModule");
    EXPECT_TRUE(is_not_found_error(error_text(e))) << error_text(e);
    EXPECT_NE(error_text(e).find("Velmor/Test/NoSuchModule.so"), std::string::npos);

    test::WarningCatcher catcher;
    // The lazy form turns the same failure into false and exactly one warning.
    EXPECT_FALSE(lazy_load_module("Velmor::Test::NoSuchModule"));
    EXPECT_EQ(catcher.warnings.size(), 1u);
    EXPECT_FALSE(module_is_loaded("Velmor::Test::NoSuchModule"));
}

TEST(LoadModule, BrokenModuleCarriesTheLoadersOwnError) {
    Local<std::vector<std::string>> path(INC, {STD_DIR});
    const auto broken = load_failure("Velmor::Test::FrameBroken");
    ASSERT_TRUE(broken.isa("Modules::LoadFailed"));
    // The file is there, so the error must not read as "not found". It keeps the loader's text,
    // which names the unresolved symbol.
    EXPECT_FALSE(is_not_found_error(error_text(broken)));
    EXPECT_NE(error_text(broken).find("velmor_frame_test_missing_symbol"), std::string::npos) << error_text(broken);
    // A name left marked as loaded would make the next call succeed without a working module.
    EXPECT_FALSE(module_is_loaded("Velmor::Test::FrameBroken"));

    // A file that loads but registers another name is no module either.
    const auto silent = load_failure("Velmor::Test::FrameSilent");
    EXPECT_FALSE(is_not_found_error(error_text(silent)));
    EXPECT_NE(error_text(silent).find("did not register"), std::string::npos);

    // So is one whose registration block throws.
    const auto throws = load_failure("Velmor::Test::FrameThrows");
    EXPECT_NE(error_text(throws).find("the module refused to start"), std::string::npos) << error_text(throws);
    EXPECT_FALSE(module_is_loaded("Velmor::Test::FrameThrows"));
}

TEST(LoadModule, LoadedModuleRegistersItsEntries) {
    // The first directory does not exist; the search must pass over it and go on to the next.
    Local<std::vector<std::string>> path(INC, {"/nonexistent", STD_DIR});
    EXPECT_EQ(load_scriptvm_module("Velmor::Test::FrameGood"), "Velmor::Test::FrameGood");
    EXPECT_TRUE(module_is_loaded("Velmor::Test::FrameGood"));
    const auto* where = find_entry<Where>("Velmor::Test::FrameGood", "where");
    ASSERT_NE(where, nullptr);
    EXPECT_EQ((*where)(), "std");
    EXPECT_EQ((find_entry<std::function<int()>>("Velmor::Test::FrameGood", "where")), nullptr);  // other type
    // Origins are keyed by the relative module path and give the full path of the file that was
    // loaded.
    EXPECT_EQ(*detail::origin_of("Velmor/Test/FrameGood.so"), STD_DIR + "/Velmor/Test/FrameGood.so");
    // Loaded once: a second call finds it without searching.
    Local<std::vector<std::string>> nowhere(INC, {});
    EXPECT_EQ(load_scriptvm_module("Velmor::Test::FrameGood"), "Velmor::Test::FrameGood");
}

TEST(LoadModule, CustomDirectoryComesFirstUnlessBuiltinFirst) {
    Local<std::vector<std::string>> path(INC, {STD_DIR});
    Local custom(Custom::_CUSTOM_MODULES_DIR, CUSTOM_DIR);
    // Each search order needs a module of its own: a loaded module is not searched for again, so
    // one name could not show both results.
    Custom::load_scriptvm_module("Velmor::Test::FrameOrderB");
    EXPECT_EQ((*find_entry<Where>("Velmor::Test::FrameOrderB", "where"))(), "custom");
    Custom::load_scriptvm_module("Velmor::Test::FrameOrderA", {.builtin_first = true});
    EXPECT_EQ((*find_entry<Where>("Velmor::Test::FrameOrderA", "where"))(), "std");
    EXPECT_EQ(INC, std::vector<std::string>{STD_DIR});  // for that call only

    auto names = Custom::list_modules_for_namespace("Velmor::Test");
    std::sort(names.begin(), names.end());
    // Directory order is not fixed, hence the sort. Only the two custom modules appear, without
    // their namespace, although the std tree holds more under the same one.
    EXPECT_EQ(names, (std::vector<std::string>{"FrameOrderA", "FrameOrderB"}));
    // A namespace made of parent-directory steps yields an empty list.
    EXPECT_TRUE(Custom::list_modules_for_namespace("../..").empty());
}

TEST(LoadModule, RefusesModuleFilesOthersCanWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root refuses such files";
    test::ScratchDir dir;
    std::filesystem::create_directories(dir / "Velmor/Test");
    const std::string file = dir / "Velmor/Test/FrameUnsafe.so";
    // The copied module would fail anyway because it registers another name. The check for the
    // "writable" text below therefore shows that the file's mode was the reason for the refusal.
    std::filesystem::copy_file(STD_DIR + "/Velmor/Test/FrameSilent.so", file);
    ::chmod(file.c_str(), 0666);
    Local<std::vector<std::string>> path(INC, {dir.path()});
    const auto e = load_failure("Velmor::Test::FrameUnsafe");
    EXPECT_NE(error_text(e).find("writable by group or others"), std::string::npos) << error_text(e);
    EXPECT_NE(detail::origin_of("Velmor/Test/SomethingElse.so").value_or(""), file);  // never opened
}

TEST(LoadModule, ModuleNamesFromADirectory) {
    test::ScratchDir dir;
    EXPECT_TRUE(Name::get_module_names_from_directory(dir / "missing").empty());
    // Only a.so qualifies: ".so" has no name before the suffix, "x" has no suffix, and "b.so.txt"
    // does not end in it. Each temporary stream creates its empty file and closes it at once.
    for (const char* entry : {".so", "x", "a.so", "b.so.txt"}) std::ofstream(dir / entry) << "";
    EXPECT_EQ(Name::get_module_names_from_directory(dir.path()), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace Velmor::LoadModule
