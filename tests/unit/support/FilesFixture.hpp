// Small helpers for tests of files and logs: a temporary directory that
// cleans itself up, file contents, directory listings, descriptor capture,
// child processes, and catching a typed exception.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "Velmor/Exception.hpp"

#include "tests/unit/support/ScratchDir.hpp"

namespace Velmor::test {


inline void put_file(const std::string& path, std::string_view content, mode_t mode = 0644) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
}

inline std::optional<std::string> get_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return out;
}

inline std::set<std::string> list_dir(const std::string& path) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(path.c_str())) {
        while (struct dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(n);
        }
        ::closedir(d);
    }
    return names;
}

inline mode_t mode_of(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

/// Runs body in a forked child; returns its exit status (or 128 + signal).
/// The child must report through its status only.
inline int run_in_child(const std::function<int()>& body) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 99;
        try {
            rc = body();
        } catch (const std::exception&) {
            rc = 98;
        }
        ::_exit(rc);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/// Sends what is written to fd (1 or 2) to a file while it lives.
class CaptureFd {
  public:
    explicit CaptureFd(int fd) : fd_(fd) {
        std::fflush(nullptr);
        std::string tmpl = scratch_template("velmor-capture");
        file_ = ::mkostemp(tmpl.data(), O_CLOEXEC);
        ::unlink(tmpl.c_str());
        saved_ = ::dup(fd_);
        ::dup2(file_, fd_);
    }
    ~CaptureFd() { restore(); ::close(file_); }
    std::string text() {
        std::fflush(nullptr);
        std::string out;
        char buf[4096];
        ssize_t n;
        off_t at = 0;
        while ((n = ::pread(file_, buf, sizeof buf, at)) > 0) {
            out.append(buf, static_cast<size_t>(n));
            at += n;
        }
        return out;
    }
    void restore() {
        if (saved_ >= 0) {
            std::fflush(nullptr);
            ::dup2(saved_, fd_);
            ::close(saved_);
            saved_ = -1;
        }
    }

  private:
    int fd_;
    int file_ = -1;
    int saved_ = -1;
};

/// Runs f, which must throw a Velmor::Exception of the type; returns it.
template <typename F>
Exception expect_thrown(F&& f, std::string_view type) {
    try {
        f();
    } catch (const Exception& e) {
        EXPECT_EQ(e.type(), type) << e.what();
        return e;
    }
    ADD_FAILURE() << "no exception of type " << type;
    return Exception::create("Nothing");
}

inline bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != hay.npos; }

}  // namespace Velmor::test
