// Velmor::Binaries::Gpg: whether a file carries a good signature by the
// product's package-signing key.
#pragma once

#include <string>
#include <string_view>

#include "Velmor/Binaries/Cmd.hpp"
#include "Velmor/Config/Install.hpp"

namespace Velmor::Binaries {

class Gpg final : public Cmd {
  public:
    using Cmd::Cmd;
    inline static std::string BIN = "/usr/bin/gpg";
    /// The fingerprint of the product's package-signing key.
    inline static std::string VELMOR_FINGERPRINT = "8F3A 21C4 9D07 5E6B 1A2F  C0D8 47E9 B316 5D2C 9A04";
    /// The keyring that holds the product's key and nothing else.
    inline static std::string KEYRING = std::string(Velmor::Config::Install::ETC_DIR) + "/package-signing.gpg";

    std::string bin_path() const override { return BIN; }
    std::string class_name() const override { return "Velmor::Binaries::Gpg"; }

    /// True only when the tool verified the file (exit 0) and reported a
    /// valid signature whose key fingerprint is the product's, against the
    /// product's own keyring.
    bool is_file_signed_by_velmor(std::string_view file);
};

}  // namespace Velmor::Binaries
