// The four small handle modules share one source: each is a few lines.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "Velmor/Autodie.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/FHUtils/Autoflush.hpp"
#include "Velmor/FHUtils/Blocking.hpp"
#include "Velmor/FHUtils/OS.hpp"
#include "Velmor/FHUtils/Tiny.hpp"
#include "Velmor/Runtime.hpp"

namespace Velmor::FHUtils {

void Autoflush::enable(std::FILE* stream) {
    ErrnoGuard keep;
    if (stream != nullptr) {
        std::fflush(stream);
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
}

namespace {

int change_nonblock(int fd, bool on) {
    int flags = Autodie::fcntl(fd, F_GETFL);
    int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (wanted != flags) Autodie::fcntl(fd, F_SETFL, wanted);
    return 1;
}

int fileno_or_minus1(std::FILE* stream) noexcept {
    ErrnoGuard keep;
    return stream == nullptr ? -1 : ::fileno(stream);
}

}  // namespace

int Blocking::set_non_blocking(int fd) { return change_nonblock(fd, true); }
int Blocking::set_blocking(int fd) { return change_nonblock(fd, false); }
int Blocking::is_set_to_block(int fd) { return (Autodie::fcntl(fd, F_GETFL) & O_NONBLOCK) ? 0 : 1; }

bool OS::is_os_filehandle(int fd) noexcept {
    ErrnoGuard keep;
    return fd >= 0 && ::fcntl(fd, F_GETFD) != -1;
}

bool OS::is_os_filehandle(std::FILE* stream) noexcept { return is_os_filehandle(fileno_or_minus1(stream)); }

namespace {

int same_descriptor(int a, int b) noexcept { return (a != 0 && a != -1 && a == b) ? 1 : 0; }

}  // namespace

int Tiny::are_same(const UniqueFd& a, const UniqueFd& b) noexcept {
    return &a == &b ? 1 : same_descriptor(a.get(), b.get());
}

int Tiny::are_same(std::FILE* a, std::FILE* b) noexcept {
    if (a != nullptr && a == b) return 1;
    return same_descriptor(fileno_or_minus1(a), fileno_or_minus1(b));
}

std::string Tiny::to_bitmask(std::initializer_list<int> fds) {
    std::string bits;
    for (int fd : fds) {
        if (fd < 0) throw PlainError("to_bitmask: negative descriptor " + std::to_string(fd));
        std::size_t byte = static_cast<std::size_t>(fd) / 8;
        if (bits.size() <= byte) bits.resize(byte + 1, '\0');
        bits[byte] = static_cast<char>(bits[byte] | (1 << (fd % 8)));
    }
    return bits;
}

}  // namespace Velmor::FHUtils
