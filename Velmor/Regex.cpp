#include "Velmor/Regex.hpp"

#include <pcre2.h>

#include <atomic>
#include <map>
#include <mutex>

#include "Velmor/detail/Runtime.hpp"

namespace Velmor {

namespace {

constexpr std::uint32_t MATCH_LIMIT = 1'000'000;
constexpr std::size_t JIT_STACK_MIN = 32 * 1024;
constexpr std::size_t JIT_STACK_MAX = 8 * 1024 * 1024;
// Compiling a pattern to machine code costs about as much as a few hundred
// interpreted matches on a short text: the command, which starts often and
// matches little, interprets a pattern until it meets a long subject or has
// been used this often.
constexpr std::size_t JIT_SUBJECT_BYTES = 4096;
constexpr unsigned JIT_AFTER_MATCHES = 64;

std::string pcre2_error_text(int code) {
    PCRE2_UCHAR buf[256];
    if (pcre2_get_error_message(code, buf, sizeof buf) < 0) return "error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buf));
}

// One match context per thread, with its JIT stack once a compiled pattern
// needs one; the command is one thread, test binaries may not be.
struct MatchSetup {
    pcre2_match_context* ctx = nullptr;
    pcre2_jit_stack* stack = nullptr;
    MatchSetup() {
        ctx = pcre2_match_context_create(nullptr);
        if (ctx) pcre2_set_match_limit(ctx, MATCH_LIMIT);
    }
    ~MatchSetup() {
        if (ctx) pcre2_match_context_free(ctx);
        if (stack) pcre2_jit_stack_free(stack);
    }
    pcre2_match_context* get(bool jit) {
        if (jit && ctx && !stack) {
            stack = pcre2_jit_stack_create(JIT_STACK_MIN, JIT_STACK_MAX, nullptr);
            if (stack) pcre2_jit_stack_assign(ctx, nullptr, stack);
        }
        return ctx;
    }
};

pcre2_match_context* match_context(bool jit) {
    thread_local MatchSetup setup;
    return setup.get(jit);
}

}  // namespace

struct Regex::Impl {
    pcre2_code* code = nullptr;  // interpreted
    // A compiled copy, made once and never changed after it is published, so
    // that a match running on the interpreted code meanwhile is undisturbed.
    std::atomic<pcre2_code*> jit{nullptr};
    std::atomic<unsigned> matches{0};
    std::once_flag jit_once;
    std::vector<std::pair<std::string, std::size_t>> names;
    ~Impl() {
        if (pcre2_code* j = jit.load()) pcre2_code_free(j);
        if (code) pcre2_code_free(code);
    }
    // The code to match a subject of this length with.
    const pcre2_code* for_subject(std::size_t length) {
        if (pcre2_code* j = jit.load(std::memory_order_acquire)) return j;
        if (length < JIT_SUBJECT_BYTES && matches.fetch_add(1, std::memory_order_relaxed) + 1 < JIT_AFTER_MATCHES)
            return code;
        std::call_once(jit_once, [this] {
            pcre2_code* copy = pcre2_code_copy(code);
            // Where the JIT is unavailable the interpreter goes on serving.
            if (copy && pcre2_jit_compile(copy, PCRE2_JIT_COMPLETE) == 0) jit.store(copy, std::memory_order_release);
            else if (copy) pcre2_code_free(copy);
        });
        if (pcre2_code* j = jit.load(std::memory_order_acquire)) return j;
        return code;
    }
};

Regex::Regex(std::string_view pattern, std::uint32_t flags) : pattern_(pattern), impl_(std::make_unique<Impl>()) {
    std::uint32_t options = 0;
    if (flags & CASELESS) options |= PCRE2_CASELESS;
    if (flags & MULTILINE) options |= PCRE2_MULTILINE;
    if (flags & DOTALL) options |= PCRE2_DOTALL;
    if (flags & EXTENDED) options |= PCRE2_EXTENDED;
    int err = 0;
    PCRE2_SIZE offset = 0;
    impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(), options, &err,
                                &offset, nullptr);
    if (!impl_->code)
        throw PlainError("Invalid regular expression /" + pattern_ + "/ at offset " + std::to_string(offset) + ": " +
                         pcre2_error_text(err));

    std::uint32_t count = 0, entry_size = 0;
    PCRE2_SPTR table = nullptr;
    pcre2_pattern_info(impl_->code, PCRE2_INFO_NAMECOUNT, &count);
    pcre2_pattern_info(impl_->code, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
    pcre2_pattern_info(impl_->code, PCRE2_INFO_NAMETABLE, &table);
    for (std::uint32_t i = 0; i < count; ++i) {
        const PCRE2_SPTR e = table + static_cast<std::size_t>(i) * entry_size;
        const std::size_t n = (static_cast<std::size_t>(e[0]) << 8) | e[1];
        impl_->names.emplace_back(std::string(reinterpret_cast<const char*>(e + 2)), n);
    }
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

const Regex& Regex::cached(std::string_view pattern, std::uint32_t flags) {
    static std::mutex mu;
    static std::map<std::pair<std::string, std::uint32_t>, std::unique_ptr<Regex>> cache;
    std::lock_guard<std::mutex> lock(mu);
    auto key = std::make_pair(std::string(pattern), flags);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(std::move(key), std::make_unique<Regex>(pattern, flags)).first;
    return *it->second;
}

std::optional<Regex::Match> Regex::match(std::string_view subject, std::size_t start) const {
    if (start > subject.size()) return std::nullopt;
    const pcre2_code* code = impl_->for_subject(subject.size() - start);
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    if (!md) throw PlainError("Out of memory for a regular-expression match");
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0, md,
                               match_context(code != impl_->code));
    if (rc == PCRE2_ERROR_NOMATCH) {
        pcre2_match_data_free(md);
        return std::nullopt;
    }
    if (rc < 0) {
        pcre2_match_data_free(md);
        throw PlainError("Regular expression /" + pattern_ + "/ failed: " + pcre2_error_text(rc));
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    const std::uint32_t pairs = pcre2_get_ovector_count(md);
    Match m;
    m.start = ov[0];
    m.end = ov[1];
    m.groups.resize(pairs);
    for (std::uint32_t i = 0; i < pairs; ++i) {
        if (static_cast<int>(i) < rc && ov[2 * i] != PCRE2_UNSET)
            m.groups[i] = std::string(subject.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]));
    }
    m.names = impl_->names;
    pcre2_match_data_free(md);
    return m;
}

bool Regex::matches(std::string_view subject) const { return match(subject).has_value(); }

std::vector<Regex::Match> Regex::match_all(std::string_view subject) const {
    std::vector<Match> out;
    std::size_t pos = 0;
    while (pos <= subject.size()) {
        auto m = match(subject, pos);
        if (!m) break;
        pos = m->end > m->start ? m->end : m->end + 1;
        out.push_back(std::move(*m));
    }
    return out;
}

std::size_t Regex::replace_all(std::string& subject, std::string_view replacement) const {
    const auto all = match_all(subject);
    if (all.empty()) return 0;
    std::string out;
    std::size_t last = 0;
    for (const auto& m : all) {
        out.append(subject, last, m.start - last);
        out.append(replacement);
        last = m.end;
    }
    out.append(subject, last, std::string::npos);
    subject = std::move(out);
    return all.size();
}

bool Regex::replace_first(std::string& subject, std::string_view replacement) const {
    const auto m = match(subject);
    if (!m) return false;
    subject.replace(m->start, m->end - m->start, replacement);
    return true;
}

std::vector<std::string> Regex::split(std::string_view subject) const {
    std::vector<std::string> out;
    std::size_t last = 0;
    for (const auto& m : match_all(subject)) {
        if (m.end == m.start && (m.start == 0 || m.start >= subject.size())) continue;
        if (m.start == 0 && m.end > 0) {  // a leading separator gives an empty first field
            out.emplace_back();
            last = m.end;
            continue;
        }
        out.emplace_back(subject.substr(last, m.start - last));
        last = m.end;
    }
    out.emplace_back(subject.substr(last));
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

const std::optional<std::string>& Regex::Match::group(std::size_t i) const {
    static const std::optional<std::string> none;
    return i < groups.size() ? groups[i] : none;
}

std::string Regex::Match::str(std::size_t i) const {
    const auto& g = group(i);
    return g ? *g : std::string();
}

std::optional<std::string> Regex::Match::named(std::string_view name) const {
    for (const auto& [n, idx] : names)
        if (n == name && idx < groups.size() && groups[idx]) return groups[idx];
    return std::nullopt;
}

std::string quotemeta(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!word) out += '\\';
        out += static_cast<char>(c);
    }
    return out;
}

}  // namespace Velmor
