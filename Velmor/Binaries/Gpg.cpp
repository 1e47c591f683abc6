#include "Velmor/Binaries/Gpg.hpp"

#include <algorithm>
#include <cctype>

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
    const ToolResult r = cmd({"--batch", "--no-tty", "--no-default-keyring", "--keyring", KEYRING, "--trust-model",
                              "always", "--status-fd", "1", "--verify", "--", std::string(file)});
    if (r.status != 0) return false;
    const std::string wanted = upper_without_blanks(VELMOR_FINGERPRINT);
    std::size_t start = 0;
    while (start < r.output.size()) {
        std::size_t nl = r.output.find('\n', start);
        if (nl == std::string::npos) nl = r.output.size();
        const std::string_view line(r.output.data() + start, nl - start);
        constexpr std::string_view tag = "[GNUPG:] VALIDSIG ";
        if (line.starts_with(tag)) {
            const std::string_view rest = line.substr(tag.size());
            if (upper_without_blanks(rest.substr(0, rest.find(' '))) == wanted) return true;
        }
        start = nl + 1;
    }
    return false;
}

}  // namespace Velmor::Binaries
