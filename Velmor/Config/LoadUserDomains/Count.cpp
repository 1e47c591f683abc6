/*
 * Counts domains by counting the lines of the list files. Both public counts answer 0 for a
 * missing file and otherwise have _count_file_lines() read it to the end; no count is remembered,
 * so each call reads the file again.
 */
#include "Velmor/Config/LoadUserDomains/Count.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "Velmor/Autodie.hpp"
#include "Velmor/ConfigFiles.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/LoadFile/ReadFast.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/detail/Warn.hpp"

namespace Velmor::Config::LoadUserDomains::Count {

std::string _userdomains() { return ConfigFiles::USERDOMAINS_FILE; }
std::string _trueuserdomains() { return ConfigFiles::TRUEUSERDOMAINS_FILE; }
std::string _domainusers() { return ConfigFiles::DOMAINUSERS_FILE; }

std::int64_t _count_file_lines(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO.
    detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) throw PlainError(fmt::format("The file “{}” could not be opened: {}", path, errno_text(errno)));
    // The lists can be megabytes long: count chunk by chunk.
    std::int64_t lines = 0;
    // Starts as a line end so that an empty file, for which the loop body never runs, counts 0
    // lines.
    char last = '\n';
    std::string chunk;
    try {
        while (LoadFile::ReadFast::read_fast(fd.get(), chunk, LoadFile::ReadFast::READ_CHUNK) > 0) {
            lines += std::count(chunk.begin(), chunk.end(), '\n');
            last = chunk.back();
        }
    } catch (const PlainError& e) {
        throw PlainError(fmt::format("The file “{}” could not be read: {}", path, e.what()));
    }
    // The count is complete by now, so a failed close only warns.
    if (!fd.close_checked()) detail::warn(fmt::format("The file “{}” could not be closed: {}", path, errno_text(errno)));
    // A file holding "a\nb" has one line end and ends in "b", which makes 2 lines.
    if (last != '\n') ++lines;
    return lines;
}

std::int64_t countuserdomains() {
    const std::string path = _userdomains();
    if (!Autodie::exists(path)) return 0;
    return std::max<std::int64_t>(0, _count_file_lines(path) - 1);
}

std::int64_t counttrueuserdomains() {
    const std::string path = _trueuserdomains();
    if (!Autodie::exists(path)) return 0;
    return _count_file_lines(path);
}

}  // namespace Velmor::Config::LoadUserDomains::Count
