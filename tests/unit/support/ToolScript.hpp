// Small executable scripts standing in for a package tool, and a way to
// run the real tools that prepare a fixture.
#pragma once

#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Velmor/SafeRun/Object.hpp"
#include "tests/unit/support/ScratchDir.hpp"

namespace Velmor::test {

/// `dir`/`name`, a shell script with `body`, made executable.
inline std::string tool_script(const ScratchDir& dir, const std::string& name, const std::string& body) {
    const std::string path = dir.file(name, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

/// Runs a preparing program; throws with its output when it fails.
inline std::string must_run(const std::string& program, std::vector<std::string> args,
                            std::vector<std::pair<std::string, std::string>> env = {}) {
    SafeRun::Object r({.program = program, .args = std::move(args), .keep_env = true, .env = std::move(env)});
    if (r.CHILD_ERROR().value_or(-1) != 0)
        throw std::runtime_error(program + " failed: " + r.stdout_r() + r.stderr_r());
    return r.stdout_r();
}

}  // namespace Velmor::test
