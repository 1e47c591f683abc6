#include "Velmor/Kill/AppPort.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>

#include <fmt/format.h>
#include <cstdint>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Kill.hpp"
#include "Velmor/LoadFile.hpp"
#include "Velmor/ProcessInfo.hpp"  // panel
#include "Velmor/detail/Link.hpp"
#include "Velmor/detail/Number.hpp"

namespace Velmor::Kill::AppPort {

namespace {

constexpr std::string_view TCP_LISTEN = "0A";
constexpr std::string_view UDP_UNCONNECTED = "07";

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

template <typename T>
bool parse_hex(std::string_view text, T& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
    return ec == std::errc() && end == text.data() + text.size();
}

// "0100007F:1F90" (IPv4, the address word in host order) or 32 hex digits
// of four host-order words (IPv6), a colon, the port in hex.
bool parse_endpoint(std::string_view text, bool ipv6, std::string& address, int& port) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    const auto addr = text.substr(0, colon);
    unsigned port_value = 0;
    if (!parse_hex(text.substr(colon + 1), port_value) || port_value > 65535) return false;
    char buf[INET6_ADDRSTRLEN] = {};
    if (!ipv6) {
        std::uint32_t word = 0;
        if (addr.size() != 8 || !parse_hex(addr, word)) return false;
        in_addr a;
        std::memcpy(&a, &word, sizeof word);
        if (!::inet_ntop(AF_INET, &a, buf, sizeof buf)) return false;
    } else {
        if (addr.size() != 32) return false;
        in6_addr a;
        for (int w = 0; w < 4; ++w) {
            std::uint32_t word = 0;
            if (!parse_hex(addr.substr(static_cast<std::size_t>(w) * 8, 8), word)) return false;
            std::memcpy(reinterpret_cast<unsigned char*>(&a) + w * 4, &word, sizeof word);
        }
        if (!::inet_ntop(AF_INET6, &a, buf, sizeof buf)) return false;
    }
    address = buf;
    port = static_cast<int>(port_value);
    return true;
}

std::optional<pid_t> pid_of_entry(const char* name) {
    if (!detail::is_decimal_digits(name)) return std::nullopt;
    return detail::parse_pid(name);
}

// The socket inodes among the descriptors of one process.
std::set<unsigned long> socket_inodes(pid_t pid) {
    std::set<unsigned long> out;
    const std::string dir = fmt::format("{}/{}/fd", PROC_DIR, pid);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const auto target = detail::read_link(dir + "/" + e->d_name);
        if (!target || target->empty()) continue;
        const std::string_view t = *target;
        if (t.substr(0, 8) != "socket:[" || t.back() != ']') continue;
        if (const auto inode = detail::parse_integer(t.substr(8, t.size() - 9), 0, INT64_MAX))
            out.insert(static_cast<unsigned long>(*inode));
    }
    ::closedir(d);
    return out;
}

bool holds_any(pid_t pid, const std::set<unsigned long>& inodes) {
    for (unsigned long i : socket_inodes(pid)) {
        if (inodes.count(i)) return true;
    }
    return false;
}

std::vector<pid_t> all_pids() {
    std::vector<pid_t> out;
    DIR* d = ::opendir(PROC_DIR.c_str());
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        if (auto pid = pid_of_entry(e->d_name)) out.push_back(*pid);
    }
    ::closedir(d);
    return out;
}

}  // namespace

std::vector<Listener> parse_socket_table(std::string_view text, bool ipv6, bool udp) {
    std::vector<Listener> out;
    std::size_t pos = 0;
    bool header = true;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        const auto line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (header) {  // the column names
            header = false;
            continue;
        }
        const auto f = fields(line);
        if (f.size() < 10) continue;
        if (f[3] != (udp ? UDP_UNCONNECTED : TCP_LISTEN)) continue;
        Listener l;
        std::string remote;
        int remote_port = 0;
        if (!parse_endpoint(f[1], ipv6, l.address, l.port)) continue;
        if (udp && (!parse_endpoint(f[2], ipv6, remote, remote_port) || remote_port != 0)) continue;
        const auto inode = detail::parse_integer(f[9], 1, INT64_MAX);
        if (!inode) continue;
        l.inode = static_cast<decltype(l.inode)>(*inode);
        out.push_back(std::move(l));
    }
    return out;
}

std::vector<pid_t> kill_apps_on_ports(const Options& opts) {
    ErrnoGuard keep;
    std::vector<pid_t> found;
    if (opts.ports.empty()) return found;
    const std::set<int> ports(opts.ports.begin(), opts.ports.end());
    std::set<unsigned long> inodes;
    static const struct {
        const char* file;
        bool ipv6;
        bool udp;
    } TABLES[] = {{"tcp", false, false}, {"tcp6", true, false}, {"udp", false, true}, {"udp6", true, true}};
    for (const auto& t : TABLES) {
        auto text = LoadFile::loadfile(fmt::format("{}/net/{}", PROC_DIR, t.file));
        if (!text) continue;
        for (const auto& l : parse_socket_table(*text, t.ipv6, t.udp)) {
            if (!ports.count(l.port)) continue;
            if (std::find(opts.exclude_ips.begin(), opts.exclude_ips.end(), l.address) != opts.exclude_ips.end())
                continue;
            inodes.insert(l.inode);
        }
    }
    if (inodes.empty()) return found;

    // The caller and its ancestors may hold the port themselves (a shell
    // that started the command with the socket open): never them.
    const auto spared_list = ProcessInfo::get_pid_lineage();
    const std::set<pid_t> spared(spared_list.begin(), spared_list.end());
    for (pid_t pid : all_pids()) {
        if (pid >= 2 && !spared.count(pid) && holds_any(pid, inodes)) found.push_back(pid);
    }
    if (found.empty()) return found;
    if (opts.verbose) {
        std::fputs(fmt::format("Ending the processes that hold a port of the service: {}\n", fmt::join(found, " ")).c_str(),
                   stdout);
        std::fflush(stdout);
    }
    // Each is pinned as it is picked; SIGTERM, then SIGKILL after TERM_WAIT.
    Kill::safekill_multipid(found, opts.verbose, TERM_WAIT);
    return found;
}

}  // namespace Velmor::Kill::AppPort
