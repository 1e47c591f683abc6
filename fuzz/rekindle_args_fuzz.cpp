// Arbitrary program names and argument lists (NUL-separated bytes, the
// first piece the program name) through the naming steps, the option parser
// and the audit-line cleaning: no crash, the parse result stays in range,
// and no cleaned field can hold a line break or a byte outside "!".."~"
// but the blank.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Velmor/Rekindle.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "scripts/rekindle_base.hpp"

namespace {

void check_clean(const std::string& text) {
    for (unsigned char c : text) {
        if (c != ' ' && (c < '!' || c > '~')) std::abort();
        if (c == '"') std::abort();
    }
    if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < size && pieces.size() < 64; ++i) {
        if (data[i] == 0) {
            pieces.emplace_back();
        } else {
            pieces.back().push_back(static_cast<char>(data[i]));
        }
    }
    const std::string program = pieces.front();
    std::vector<std::string> args(pieces.begin() + 1, pieces.end());

    std::vector<std::string> rest;
    const auto r = Velmor::Rekindle::parse_action_options(args, rest);
    if (r.mode != 0 && r.mode != Velmor::Rekindle::RESTART && r.mode != Velmor::Rekindle::STOP &&
        r.mode != Velmor::Rekindle::RELOAD)
        std::abort();
    if (r.verbose < 0 || r.verbose > 2 || rest.size() > args.size()) std::abort();
    if ((r.mode == 0) != (r.check || r.status)) std::abort();

    try {
        auto naming = scripts::rekindle_base::name_invocation(program, args);
        std::vector<std::string> words = args;
        scripts::rekindle_base::append_action_options(words, naming.action);
        scripts::rekindle_base::check_service_name(naming.service);
    } catch (const Velmor::PlainError&) {
    }
    (void)scripts::rekindle_base::runs_in_check_mode(program, args);
    check_clean(scripts::rekindle_base::clean_audit_text(program));
    for (const auto& a : args) check_clean(scripts::rekindle_base::clean_audit_text(a));
    return 0;
}
