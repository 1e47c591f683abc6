#include "Velmor/Binaries/Gpg.hpp"

#include <algorithm>
#include <cctype>

#include "Velmor/detail/Text.hpp"

namespace Velmor::Binaries {

namespace {
std::string upper_without_blanks(std::string_view s) {
    std::string out;
    for (const char c : s)
        if (!std::isspace(static_cast<unsigned char>(c))) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}
}  // namespace

bool Gpg::is_file_signed_by_velmor(std::string_view file) {
    if (file.empty()) return false;
    // Only the product's keyring counts, whatever keys the caller trusts.
    // The status lines come alone on standard output: nothing the
    // signature carries (its signer's texts go to standard error) can
    // pose as one.
    SafeRun::Object r = run({.args = {"--batch", "--no-tty", "--no-default-keyring", "--keyring", KEYRING,
                                      "--trust-model", "always", "--status-fd", "1", "--verify", "--",
                                      std::string(file)}});
    if (r.CHILD_ERROR().value_or(-1) != 0) return false;
    const std::string wanted = upper_without_blanks(VELMOR_FINGERPRINT);
    for (const auto& line : detail::split_lines(r.stdout_r())) {
        constexpr std::string_view tag = "[GNUPG:] VALIDSIG ";
        if (!line.starts_with(tag)) continue;
        // The signing key's fingerprint; the last field is the primary
        // key's when a subkey signed.
        const auto fields = detail::split_on(std::string_view(line).substr(tag.size()), " ");
        if (upper_without_blanks(fields.front()) == wanted) return true;
        if (fields.size() >= 10 && upper_without_blanks(fields.back()) == wanted) return true;
    }
    return false;
}

}  // namespace Velmor::Binaries
