// Velmor::ConfigFiles::Apache: where the web server keeps its files.  This
// layer knows only the error log, at the place the distribution puts it.
#pragma once

#include <string>

namespace Velmor::ConfigFiles {

class Apache {
  public:
    /// The error log of the web server; settable for tests.
    inline static std::string ERROR_LOG = "/var/log/apache2/error.log";

    /// The path of the web server's main error log.
    std::string file_error_log() const { return ERROR_LOG; }
};

}  // namespace Velmor::ConfigFiles
