/*
 * Compares two handles by object first and by descriptor number second, and packs descriptor
 * numbers into a growing byte string.
 */
#include "Velmor/FHUtils/Tiny.hpp"

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::FHUtils::Tiny {

namespace {

// Two handles without a descriptor both give -1, which must not count as a match.
int same_descriptor(int a, int b) noexcept { return (a != 0 && a != -1 && a == b) ? 1 : 0; }

int descriptor_of(std::FILE* stream) noexcept {
    ErrnoGuard keep;
    return stream == nullptr ? -1 : ::fileno(stream);
}

}  // namespace

int are_same(const detail::UniqueFd& a, const detail::UniqueFd& b) noexcept {
    return &a == &b ? 1 : same_descriptor(a.get(), b.get());
}

int are_same(std::FILE* a, std::FILE* b) noexcept {
    if (a != nullptr && a == b) return 1;
    return same_descriptor(descriptor_of(a), descriptor_of(b));
}

std::string to_bitmask(std::initializer_list<int> fds) {
    std::string bits;
    for (int fd : fds) {
        if (fd < 0) throw PlainError("to_bitmask: negative descriptor " + std::to_string(fd));
        std::size_t byte = static_cast<std::size_t>(fd) / 8;
        // Grows only as far as the descriptor needs: {3, 9} gives two bytes, 0x08 and 0x02.
        if (bits.size() <= byte) bits.resize(byte + 1, '\0');
        bits[byte] = static_cast<char>(bits[byte] | (1 << (fd % 8)));
    }
    return bits;
}

}  // namespace Velmor::FHUtils::Tiny
