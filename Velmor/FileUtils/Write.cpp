/*
 * Writes content to a new temporary file, syncs it and then installs it under the target name.
 * write and overwrite share write_via_temp and differ in the last step, a hard link or a rename;
 * both return the descriptor of the new file, still open. The overwrite_no_exceptions functions
 * take the same path but turn a standard exception into a logged warning and false. write_fh
 * stands apart: it rewrites an open descriptor in place, without a temporary file.
 */
#include "Velmor/FileUtils/Write.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Velmor/Autodie.hpp"
#include "Velmor/Debug.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/FileUtils/Open.hpp"
#include "Velmor/Finally.hpp"
#include "Velmor/Readlink.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Replace.hpp"
#include "Velmor/detail/Signal.hpp"

namespace Velmor::FileUtils::Write {

namespace {

void write_content(int fd, std::string_view content) {
    // A file-size limit must become a write error (EFBIG), not a killed
    // process that leaves its temporary file behind.
    const detail::ScopedSignal xfsz(SIGXFSZ, SIG_IGN);
    std::size_t position = 0;
    while (position < content.size()) {
        // A write may be short: if 4 of 10 bytes went out, the next call starts at offset 4.
        std::size_t n = Autodie::syswrite_sigguard(fd, content, content.size(), static_cast<long long>(position));
        // Without this a write that makes no progress would keep the loop running forever.
        if (n == 0) throw PlainError("The system wrote nothing to the temporary file.");
        position += n;
    }
}

// link(2) fails when the target name exists, whereas rename(2) replaces what is there; this is the
// whole difference between write and overwrite.
enum class Finish { Link, Rename };

detail::UniqueFd write_via_temp(std::string_view path_in, std::string_view content, mode_t perms,
                                const std::function<void(int)>* before_installation, Finish finish) {
    if (path_in.empty()) throw PlainError("A path is required to write a file.");
    std::string path(path_in);
    {
        ErrnoGuard keep;
        struct stat st;
        // A rename would replace the symbolic link itself, so the path is resolved first and the
        // link stays. The later steps and error texts use the resolved path.
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) path = Readlink::deep(path);
    }

    // Declared outside make so that the descriptor outlives the callback; it refers to the file,
    // not its name, and stays valid once the temporary name is gone.
    detail::UniqueFd fd;
    const auto make = [&](const std::string& temp) {
        if (!Open::sysopen_with_real_perms(fd, temp, O_WRONLY | O_CREAT | O_EXCL, perms)) {
            const int error = errno;
            // A name already taken is returned as a code, so that replace_atomically can go on to
            // another one; other open errors are thrown straight through it.
            if (error == Errno_EEXIST) return EEXIST;
            throw Exception::create("Files::OpenFailed", Object{{"error", error},
                                                                {"path", temp},
                                                                {"mode", ">"},
                                                                {"perms", static_cast<unsigned>(perms)}});
        }
        // From here on any throw leaves no temporary file behind (only in
        // this process: a forked child dropping the guard removes nothing).
        Finally guard([&temp] { Autodie::unlink_if_exists(temp); });
        write_content(fd.get(), content);
        // Runs after the content is written but before the sync and the installation, so the
        // target name never shows a file the callback has not handled. If it throws, the guard
        // removes the temporary file and the target is untouched.
        if (before_installation && *before_installation) (*before_installation)(fd.get());
        // The data must be on disk before the name points at it: otherwise
        // a crash can leave an empty or partial file under the target name.
        Autodie::fsync(fd.get(), content.size());
        // The temporary file must survive from here, since the install step still needs its name.
        guard.skip();
        return 0;
    };
    detail::ReplaceSteps steps{.random = random_source, .install = {}, .remove = {}, .sync = {}};
    if (finish == Finish::Link) {
        // A hard link creates the target only; the new file then stays
        // under the target name alone.
        steps.install = [](const std::string& temp, const std::string& target) {
            Autodie::link(temp, target);
            Autodie::unlink_if_exists(temp);
            return 0;
        };
    } else {
        steps.install = [](const std::string& temp, const std::string& target) {
            Autodie::rename(temp, target);
            return 0;
        };
    }
    const detail::Replacement done = detail::replace_atomically(path, make, steps);
    // No usable temporary name was found, so the error carries the last name tried and the
    // effective IDs, which help to explain a refused directory.
    if (done.failed == detail::Replacement::Step::Name) {
        auto e = Exception::create_raw(
            "Files::TempFileFailed",
            "The system failed to create a temporary file after " + std::to_string(MAX_TMPFILE_CREATE_ATTEMPTS) +
                " attempts (effective user ID " + std::to_string(::geteuid()) + ", effective group ID " +
                std::to_string(::getegid()) + ") to write “" + path + "”; the last name tried was “" + done.temp +
                "”: " + errno_text(done.error));
        e.set("error", done.error);
        throw e;
    }
    // The new file is in place; unsynced, a crash could still take it back.
    if (done.error != 0) throw Exception::create("Files::WriteFailed", Object{{"error", done.error}, {"length", 0}});
    return fd;
}

bool no_exceptions(std::string_view path, std::string_view content, mode_t perms,
                   const std::function<void(int)>* callback) {
    // The caller's errno comes back on success and failure alike, so the returned bool is the only
    // signal.
    ErrnoGuard keep;
    try {
        (void)write_via_temp(path, content, perms, callback, Finish::Rename);
        return true;
    } catch (const std::exception& e) {
        Debug::log_warn(e.what());
        return false;
    }
}

}  // namespace

detail::UniqueFd write(std::string_view path, std::string_view content, mode_t perms) {
    return write_via_temp(path, content, perms, nullptr, Finish::Link);
}

// The permissions are always DEFAULT_PERMS here. The callback is passed by address, which is
// enough because options outlives the call.
detail::UniqueFd write(std::string_view path, std::string_view content, const Options& options) {
    return write_via_temp(path, content, DEFAULT_PERMS, &options.before_installation, Finish::Link);
}

detail::UniqueFd overwrite(std::string_view path, std::string_view content, mode_t perms) {
    return write_via_temp(path, content, perms, nullptr, Finish::Rename);
}

detail::UniqueFd overwrite(std::string_view path, std::string_view content, const Options& options) {
    return write_via_temp(path, content, DEFAULT_PERMS, &options.before_installation, Finish::Rename);
}

bool overwrite_no_exceptions(std::string_view path, std::string_view content, mode_t perms) {
    return no_exceptions(path, content, perms, nullptr);
}

bool overwrite_no_exceptions(std::string_view path, std::string_view content, const Options& options) {
    return no_exceptions(path, content, DEFAULT_PERMS, &options.before_installation);
}

// Needs a seekable descriptor, and readers can see the file half written. The order matters: after
// printing 40 bytes over a 100-byte file the offset is 40, and truncating there drops the 60 old
// bytes that would otherwise remain.
int write_fh(int fd, std::string_view content) {
    Autodie::seek(fd, 0, SEEK_SET);
    Autodie::print(fd, {content});
    Autodie::truncate(fd, Autodie::seek(fd, 0, SEEK_CUR));
    return 1;
}

}  // namespace Velmor::FileUtils::Write
