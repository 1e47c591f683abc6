// Velmor::Regex: Perl-syntax regular expressions (PCRE2, JIT), on bytes.
//
// Patterns are compiled without UTF mode, since command lines and file
// contents are bytes; a JIT stack and a match limit are assigned so that
// long subjects neither overflow nor run away.  Regex::cached() compiles a
// pattern once per process.  A failed compile or a match error (limit hit)
// throws PlainError; no match is an empty optional.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmor {

class Regex {
  public:
    enum Flags : std::uint32_t {
        NONE = 0,
        CASELESS = 1u << 0,   // /i
        MULTILINE = 1u << 1,  // /m
        DOTALL = 1u << 2,     // /s
        EXTENDED = 1u << 3,   // /x
    };

    struct Match {
        std::size_t start = 0;
        std::size_t end = 0;
        /// Group 0 is the whole match; a group that took no part is empty.
        std::vector<std::optional<std::string>> groups;
        std::vector<std::pair<std::string, std::size_t>> names;

        const std::optional<std::string>& group(std::size_t i) const;
        /// The text of group i, "" when it took no part.
        std::string str(std::size_t i) const;
        std::optional<std::string> named(std::string_view name) const;
    };

    explicit Regex(std::string_view pattern, std::uint32_t flags = NONE);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    /// The compiled pattern, compiled once per process (thread-safe).
    static const Regex& cached(std::string_view pattern, std::uint32_t flags = NONE);

    bool matches(std::string_view subject) const;
    std::optional<Match> match(std::string_view subject, std::size_t start = 0) const;
    /// Every non-overlapping match, as with m//g in list context.
    std::vector<Match> match_all(std::string_view subject) const;
    /// s/pattern/replacement/g with a literal replacement; returns the count.
    std::size_t replace_all(std::string& subject, std::string_view replacement) const;
    /// s/pattern/replacement/ (first match only); returns whether it matched.
    bool replace_first(std::string& subject, std::string_view replacement) const;
    /// split /pattern/, subject (trailing empty fields dropped, as in Perl).
    std::vector<std::string> split(std::string_view subject) const;

    const std::string& pattern() const { return pattern_; }

  private:
    struct Impl;
    std::string pattern_;
    std::unique_ptr<Impl> impl_;
};

/// Quotes every non-word byte, as Perl's quotemeta / \Q.
std::string quotemeta(std::string_view text);

}  // namespace Velmor
