// Velmor::PwDiskCache: user records kept on disk between runs, one JSON
// file per lookup key, the name key's and the user-ID key's files being
// hard links to one file.
//
// Bound with enable(), every lookup of Velmor::PwCache goes through
// FETCH: the memory cache when fresh, else the key's file when it still
// matches the password files, else the password files themselves (the
// record is then written).  Only the superuser writes.  The directory and
// its files are used only when they belong to the superuser and nobody
// else may write them, and are opened without following links: anything
// else counts as no cache.  Files are mode 0600 in a 0700 directory, since
// the superuser's records carry the encrypted password.
#pragma once

#include <memory>
#include <string>

#include "Velmor/Config/Install.hpp"
#include "Velmor/PwCache/Helpers.hpp"

namespace Velmor::PwDiskCache {

/// The cache directory.
inline std::string cachedir = std::string(Velmor::Config::Install::VAR_DIR) + "/pwcache";
/// The format version written into every file; files of another are
/// ignored.  (Version 1 could link a user-ID file to a record that was not
/// the password file's first line for that ID.)
inline std::string VERSION = "2";

class Cache final : public PwCache::Store {
  public:
    std::shared_ptr<PwCache::PwEntry> FETCH(const std::string& key) override;
    bool STORE(const std::string& key, PwCache::PwEntry& entry) override;
    int EXISTS(const std::string& key) override;
    /// A valid entry from the key's file, or none.
    std::shared_ptr<PwCache::PwEntry> _read_pwdisk_cache(const std::string& key);
};

/// Loads the file reader and puts every lookup through the disk cache.
void enable();
/// Puts the lookups back on the memory cache and the files.
void disable();

/// The key's file name, or none for a key that is no lookup key of a valid
/// name ("0:NAME") or user ID ("2:UID").
std::optional<std::string> file_name_of(const std::string& key);
/// Deletes the key's file (a missing one is no error).
void remove_file(const std::string& key);

}  // namespace Velmor::PwDiskCache
