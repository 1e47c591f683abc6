/*
 * Decides whether a text can name a single directory entry. The rules live in validate_or_die
 * alone, and is_valid turns its exception into false, so the two cannot disagree.
 */
#include "Velmor/Validate/FilesystemNodeName.hpp"

#include <string>

#include "Velmor/Exception.hpp"
#include "Velmor/LoadModule.hpp"

namespace Velmor::Validate::FilesystemNodeName {

bool validate_or_die(std::string_view name) {
    const std::string n(name);
    if (name.empty()) throw Exception::create("Names::Empty");
    if (name == "." || name == "..") throw Exception::create("Names::Reserved", Object{{"name", n}});
    // Counts bytes, not characters: 255 bytes pass and 256 throw, so 128 two-byte characters are
    // already too long.
    if (name.size() > MAX_LENGTH)
        throw Exception::create("Names::TooLong", Object{{"name", n}, {"max", static_cast<int>(MAX_LENGTH)}});
    if (name.find('/') != std::string_view::npos)
        throw Exception::create("Names::ForbiddenCharacters", Object{{"name", n}, {"forbidden", Array{"/"}}});
    // The length is given explicitly when the forbidden string is built, because a "\0" literal
    // read as a C string would end before its NUL.
    if (name.find('\0') != std::string_view::npos)
        throw Exception::create("Names::ForbiddenCharacters",
                                "The name “[name]” contains a NUL character, which no file name may contain.",
                                Array{}, Object{{"name", n}, {"forbidden", Array{std::string(1, '\0')}}});
    return true;
}

bool is_valid(std::string_view name) noexcept {
    try {
        return validate_or_die(name);
    } catch (const std::exception&) {
        return false;
    }
}

VELMOR_REGISTER_MODULE("Velmor::Validate::FilesystemNodeName") {}

}  // namespace Velmor::Validate::FilesystemNodeName
