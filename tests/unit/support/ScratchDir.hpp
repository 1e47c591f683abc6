// A temporary directory for one test, removed with everything in it.
#pragma once

#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Velmor::test {

/// A template for mkstemp or mkdtemp, "<dir>/<tag>.XXXXXX", in $TMPDIR
/// when that is an absolute path, else in /tmp.
inline std::string scratch_template(std::string_view tag) {
    const char* dir = std::getenv("TMPDIR");
    std::string out = dir != nullptr && dir[0] == '/' ? dir : "/tmp";
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    if (out != "/") out += '/';
    return out + std::string(tag) + ".XXXXXX";
}

class ScratchDir {
  public:
    explicit ScratchDir(const std::string& tag = "velmor") {
        std::string tmpl = scratch_template(tag + "_test");
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

    /// Writes `name` (parent directories made) and returns its path.
    std::string file(const std::string& name, const std::string& content) const {
        const std::string full = path_ + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << content;
        return full;
    }

    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

  private:
    std::string path_;
};

}  // namespace Velmor::test
