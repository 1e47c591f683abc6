// Velmor::FHUtils::Tiny: small questions about handles.
//
// The handle kinds of the command are Velmor::detail::UniqueFd and std::FILE*; a
// plain number or text is never a handle.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::FHUtils::Tiny {

/// 1 for a handle (a detail::UniqueFd, a non-null FILE*), 0 for anything else.
template <typename T>
constexpr int is_a(const T& value) {
    if constexpr (std::is_same_v<T, detail::UniqueFd>) {
        return 1;
    } else if constexpr (std::is_same_v<T, std::FILE*>) {
        return value != nullptr ? 1 : 0;
    } else {
        return 0;
    }
}

/// 1 when a and b are the same handle, or both have the same descriptor
/// number that is neither 0 nor -1; else 0.
int are_same(const detail::UniqueFd& a, const detail::UniqueFd& b) noexcept;
int are_same(std::FILE* a, std::FILE* b) noexcept;

/// The select(2) bit string with bit n set for each descriptor n (bit 0 of
/// byte 0 first).  Negative numbers are refused (PlainError).
std::string to_bitmask(std::initializer_list<int> fds);

}  // namespace Velmor::FHUtils::Tiny
