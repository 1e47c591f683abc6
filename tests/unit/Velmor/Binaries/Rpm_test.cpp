// The RPM tool and the signature check against the real rpm (a private
// database in a scratch root, a package built here) and the real gpg
// (throwaway keys in a scratch home), and recorded outputs of rpm for
// what a fresh database cannot show.
#include "Velmor/Binaries/Rpm.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "Velmor/Binaries/Gpg.hpp"
#include "Velmor/Local.hpp"
#include "tests/unit/support/ScratchDir.hpp"
#include "tests/unit/support/ToolScript.hpp"

namespace {

using Velmor::Local;
using Velmor::Binaries::Gpg;
using Velmor::Binaries::Rpm;
using Velmor::test::must_run;
using Velmor::test::ScratchDir;
using Velmor::test::tool_script;

// A scratch GNUPGHOME with two throwaway signing keys: the product's and
// a stranger's.
struct Keys {
    // Declared first, because home is built from it and the constructor makes both keys inside
    // home.
    ScratchDir dir{"pkg_keys"};
    std::string home = dir / "gnupg";
    std::string product, stranger;

    Keys() {
        std::filesystem::create_directory(home);
        // gpg warns about a home directory that others can enter, so it is closed to all but the
        // owner before the first key is made.
        std::filesystem::permissions(home, std::filesystem::perms::owner_all);
        product = make("Product Signer <product@example.invalid>");
        stranger = make("Stranger <stranger@example.invalid>");
    }
    // Each gpg and rpmsign run that needs the keys gets this, so the keyring of the user who runs
    // the tests is neither read nor changed.
    std::vector<std::pair<std::string, std::string>> env() const { return {{"GNUPGHOME", home}}; }
    std::string make(const std::string& uid) {
        // The empty passphrase together with --batch keeps gpg from asking for one, which would
        // hang a test run. "never" means that the key does not expire.
        must_run("/usr/bin/gpg", {"--batch", "--passphrase", "", "--quick-gen-key", uid, "ed25519", "sign", "never"}, env());
        const std::string listing = must_run("/usr/bin/gpg", {"--batch", "--with-colons", "--list-keys", uid}, env());
        const auto at = listing.find("\nfpr:");
        // The fingerprint is the tenth field of an fpr record. Counted from the line break that
        // find() hit, that is 1 for the break, 3 for "fpr" and 9 colons, so 13 characters are
        // skipped; the next 40 are the hex digits.
        return listing.substr(at + 13, 40);
    }
    std::string gpg(std::vector<std::string> args) const { return must_run("/usr/bin/gpg", std::move(args), env()); }
};

TEST(Gpg, OnlyAGoodSignatureByTheProductKeyCounts) {
    Keys keys;
    // The keyring of the check holds the product's key alone.
    const std::string keyring = keys.dir / "product.kbx";
    const std::string exported = keys.dir / "product.pub";
    keys.gpg({"--batch", "--output", exported, "--export", keys.product});
    // The import names the new keyring and shuts out the default one, so the stranger's public
    // key, which lies in the scratch home, does not get into it.
    keys.gpg({"--batch", "--trust-model", "always", "--no-default-keyring", "--keyring", keyring, "--import", exported});
    const std::string data = keys.dir.file("data", "package payload\n");
    const std::string good = keys.dir / "good.deb";
    keys.gpg({"--batch", "--local-user", keys.product, "--output", good, "--sign", data});
    const std::string stranger = keys.dir / "stranger.deb";
    keys.gpg({"--batch", "--local-user", keys.stranger, "--output", stranger, "--sign", data});
    const std::string tampered = keys.dir / "tampered.deb";
    // Without compression the payload stands in the signed file as plain bytes, so the word
    // "payload" can be found and changed below.
    keys.gpg({"--batch", "--local-user", keys.product, "--output", tampered, "--sign", "--compress-algo", "none", data});
    std::string bytes = ScratchDir::slurp(tampered);
    const auto at = bytes.find("payload");
    ASSERT_NE(at, std::string::npos);
    // One letter changes and the length stays, so the file still parses as a signed message and
    // fails on the signature itself, not on a broken format.
    bytes[at] = 'P';
    keys.dir.file("tampered.deb", bytes);

    Local kr(Gpg::KEYRING, keyring);
    // Blanks are put into the middle of the fingerprint, in the way gpg prints one for people; the
    // check has to match it all the same.
    Local fpr(Gpg::VELMOR_FINGERPRINT, keys.product.substr(0, 20) + "  " + keys.product.substr(20));
    // The wrapper sets GNUPGHOME itself, so the result does not depend on the environment the
    // tests run in.
    Gpg gpg({.bin = tool_script(keys.dir, "gpg", "GNUPGHOME='" + keys.home + "' exec /usr/bin/gpg \"$@\"\n")});
    EXPECT_TRUE(gpg.is_file_signed_by_velmor(good));
    EXPECT_FALSE(gpg.is_file_signed_by_velmor(tampered));  // BAD signature
    EXPECT_FALSE(gpg.is_file_signed_by_velmor(stranger));  // a key not in the keyring
    EXPECT_FALSE(gpg.is_file_signed_by_velmor(data));      // no signature at all
    {
        // A good signature by a key that is not the product's, even in the keyring.
        Local other(Gpg::VELMOR_FINGERPRINT, keys.stranger);
        EXPECT_FALSE(gpg.is_file_signed_by_velmor(good));
    }
    // A tool that says VALIDSIG but fails is not believed, nor one that
    // prints it on standard error.
    const std::string line = "[GNUPG:] VALIDSIG " + keys.product + " 2026-01-01 0 0 4 0 22 8 00 " + keys.product;
    // This one is accepted on purpose. It shows that the recorded line is well formed, so the two
    // refusals that follow come from the exit status and from the stream alone.
    EXPECT_TRUE(Gpg({.bin = tool_script(keys.dir, "ok", "echo '" + line + "'\n")}).is_file_signed_by_velmor(good));
    EXPECT_FALSE(Gpg({.bin = tool_script(keys.dir, "f1", "echo '" + line + "'\nexit 1\n")}).is_file_signed_by_velmor(good));
    EXPECT_FALSE(Gpg({.bin = tool_script(keys.dir, "f2", "echo '" + line + "' >&2\n")}).is_file_signed_by_velmor(good));
}

// A private RPM database in a scratch root, reached through a wrapper, and
// a tiny package built and signed here.
struct RpmWorld {
    // The order of the members matters: the paths below are built from dir, and the constructor
    // signs with keys that must already exist.
    Keys keys;
    ScratchDir dir{"rpm_world"};
    std::string root = dir / "root";
    std::string wrapper;
    std::string signed_rpm = dir / "rktiny-signed.rpm";
    std::string stranger_rpm = dir / "rktiny-stranger.rpm";
    std::string unsigned_rpm;

    RpmWorld() {
        std::filesystem::create_directories(root);
        const std::string top = dir / "top";
        // The package is noarch, which fixes the directory and the file name rpmbuild gives its
        // result, whatever machine this runs on. It holds one plain file and one marked as
        // configuration.
        dir.file("top/SPECS/rktiny.spec", R"(Name: rktiny
Version: 1.0
Release: 1
Summary: tiny test package
License: none
BuildArch: noarch
%description
tiny
%install
mkdir -p %{buildroot}/opt/rktiny
echo hello > %{buildroot}/opt/rktiny/hello.txt
echo conf > %{buildroot}/opt/rktiny/tiny.conf
%files
/opt/rktiny/hello.txt
%config /opt/rktiny/tiny.conf
)");
        must_run("/usr/bin/rpmbuild", {"--quiet", "--define", "_topdir " + top, "-bb", top + "/SPECS/rktiny.spec"});
        unsigned_rpm = top + "/RPMS/noarch/rktiny-1.0-1.noarch.rpm";
        // rpmsign --addsign rewrites the file it is given. Signing two copies leaves the built
        // package unsigned for the checks that need it so.
        std::filesystem::copy_file(unsigned_rpm, signed_rpm);
        std::filesystem::copy_file(unsigned_rpm, stranger_rpm);
        for (const auto& [file, key] : {std::pair{signed_rpm, keys.product}, std::pair{stranger_rpm, keys.stranger}})
            must_run("/usr/bin/rpmsign", {"--define", "__gpg /usr/bin/gpg", "--define", "_gpg_name " + key, "--addsign", file},
                     keys.env());
        // The database path is taken inside --root, so the database lies in root/rpmdb and the
        // machine's own one is not touched.
        wrapper = tool_script(dir, "rpm", "exec /usr/bin/rpm --root '" + root + "' --dbpath /rpmdb \"$@\"\n");
        must_run(wrapper, {"--initdb"});
        // The product's key was not imported into this database, so rpm could not check the
        // signature here. The install needs the --initdb run before it.
        must_run(wrapper, {"-i", "--nosignature", "--", signed_rpm});
    }
};

TEST(RpmReal, QueryVerifyAndSignature) {
    RpmWorld w;
    // BINS is a list of places to look for rpm. With the wrapper as its only entry, the machine's
    // own rpm cannot be picked.
    Local bins(Rpm::BINS, std::vector<std::string>{w.wrapper});
    Rpm rpm;
    EXPECT_EQ(rpm.query({"rktiny", "nosuch"}), (std::map<std::string, std::string>{{"rktiny", "1.0-1"}}));
    EXPECT_EQ(rpm.has_rpm("rktiny"), 1);
    EXPECT_EQ(rpm.has_rpm("nosuch"), 0);
    EXPECT_EQ(rpm.installed_packages({"nosuch"}), (std::map<std::string, std::string>{}));
    const auto versions = rpm.get_version({"rktiny", "nosuch"});
    // The name that is not installed is missing from the map; it does not appear with an empty
    // value, although the value type would allow that.
    EXPECT_EQ(versions, (std::map<std::string, std::optional<std::string>>{{"rktiny", "1.0-1"}}));
    {
        // This setting stays on the object. It has to be switched back, or the later checks that
        // expect "1.0-1" would get "1.0-1.noarch".
        rpm.with_arch_suffix(true);
        EXPECT_EQ(rpm.query({"rktiny"}).at("rktiny"), "1.0-1.noarch");
        rpm.with_arch_suffix(false);
    }
    // Owners: paths are the installed root's.
    const std::string unowned = w.dir.file("unowned", "");
    // The path is written as seen from inside the scratch root, without the root's own directory
    // in front.
    EXPECT_EQ(rpm.what_owns({"/opt/rktiny/hello.txt"}), (std::map<std::string, std::string>{{"rktiny", "1.0-1"}}));
    try {
        (void)rpm.what_owns({"/opt/rktiny/hello.txt", unowned});
        FAIL() << "no throw";
    } catch (const std::exception& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(unowned), std::string::npos) << what;
        EXPECT_EQ(what.find("hello.txt"), std::string::npos) << what;
    }
    // Paths without an owner, present or not, are skipped here, and the owners of the others are
    // still returned.
    EXPECT_EQ(rpm.what_owns_no_errors({"/opt/rktiny/hello.txt", unowned, "/opt/missing"}),
              (std::map<std::string, std::string>{{"rktiny", "1.0-1"}}));
    // An unknown package throws, while a tool that fails without printing anything gives an empty
    // map; the recorded test further down holds that other half.
    EXPECT_THROW((void)rpm.qR({"nosuch"}), std::exception);
    EXPECT_FALSE(rpm.qR({"rktiny"}).empty());
    EXPECT_EQ(rpm.list_files_from_installed_package("rktiny"),
              (std::vector<std::string>{"/opt/rktiny/hello.txt", "/opt/rktiny/tiny.conf"}));
    // The same list comes from a package file, read by its path and not through the database.
    EXPECT_EQ(rpm.list_files_from_package_path(w.unsigned_rpm),
              (std::vector<std::string>{"/opt/rktiny/hello.txt", "/opt/rktiny/tiny.conf"}));
    EXPECT_EQ(rpm.what_provides("rktiny"), "rktiny-1.0-1.noarch");
    EXPECT_EQ(rpm.what_provides("nothing-provides-this"), std::nullopt);
    const auto details = rpm.what_provides_with_details("rktiny");
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].at("summary").as_string(), "tiny test package");

    // Verification: intact, then a changed file; a package not installed is 1.
    EXPECT_EQ(rpm.verify_package("rktiny"), 1);
    EXPECT_EQ(rpm.verify_package("nosuch"), 1);
    // This overwrites the installed copy under the root: 6 bytes become 16, so size and digest no
    // longer match the database. The file is not marked as configuration.
    w.dir.file("root/opt/rktiny/hello.txt", "changed by hand\n");
    EXPECT_EQ(rpm.verify_package("rktiny"), 0);

    // The signature: only the product's key, in a keyring of its own.
    const std::string keyring = w.dir / "keyring";
    std::filesystem::create_directory(keyring);
    // The rpm check takes a directory of armored key files, where the gpg check takes a single
    // keyring file. The stranger's key is left out.
    w.keys.gpg({"--batch", "--armor", "--output", keyring + "/product.key", "--export", w.keys.product});
    Local kr(Rpm::KEYRING, keyring);
    Local fpr(Rpm::VELMOR_FINGERPRINT, w.keys.product);
    // (The installed root would move the keyring inside it: the check gets
    // a wrapper of its own, with an empty private database.)
    Local sigbins(Rpm::BINS, std::vector<std::string>{tool_script(
                                 w.dir, "rpm-k", "exec /usr/bin/rpm --dbpath '" + w.dir.path() + "/kdb' \"$@\"\n")});
    // A new object, made once BINS names the second wrapper; the calls above needed the one with
    // the installed root.
    Rpm rpm_k;
    EXPECT_TRUE(rpm_k.package_file_is_signed_by_velmor(w.signed_rpm));
    EXPECT_FALSE(rpm_k.package_file_is_signed_by_velmor(w.stranger_rpm));
    EXPECT_FALSE(rpm_k.package_file_is_signed_by_velmor(w.unsigned_rpm));
    std::string bytes = ScratchDir::slurp(w.signed_rpm);
    // The payload is the last part of a package file, so this byte lies in it while the signed
    // header stays whole. XOR with a value other than zero is sure to change the byte.
    bytes[bytes.size() - 20] ^= 0x55;
    EXPECT_FALSE(rpm_k.package_file_is_signed_by_velmor(w.dir.file("tampered.rpm", bytes)));
    {
        Local other(Rpm::VELMOR_FINGERPRINT, w.keys.stranger);
        // The signature is good and its key is in the keyring, but the expected fingerprint is now
        // the stranger's: a valid signature does not count unless it is by the expected key.
        EXPECT_FALSE(rpm_k.package_file_is_signed_by_velmor(w.signed_rpm));
    }
    // A file name that prints a verified signature line of its own.
    const std::string forged = w.dir.path() + "/forged.rpm:\n    Signature, key ID " +
                               w.keys.product.substr(w.keys.product.size() - 8) + ": OK";
    // The path has a line break in it, and rpm prints the path at the head of its answer. What
    // follows the break then looks like a passed check with the last 8 digits of the product's
    // fingerprint, though the package itself is unsigned.
    std::filesystem::copy_file(w.unsigned_rpm, forged);
    EXPECT_FALSE(rpm_k.package_file_is_signed_by_velmor(forged));
    // The key ID in the header proves nothing without the key.
    Local empty(Rpm::KEYRING, w.dir / "no-keyring");
    // The named directory was never made, so there is no key to check with. The package still
    // carries the product's key ID, and that must not be enough.
    EXPECT_FALSE(rpm_k.package_file_is_signed_by_velmor(w.signed_rpm));
}

TEST(RpmRecorded, OnlyTheChecksUnderTheFilesOwnHeaderCount) {
    ScratchDir dir("rpm_sig");
    // The file is empty, as the fake never reads it; the result rests on the recorded text and on
    // the path, which has to match the header line.
    const std::string file = dir.file("pkg.rpm", "");
    Local fpr(Rpm::VELMOR_FINGERPRINT, std::string("0123456789ABCDEF0123456789ABCDEF01234567"));
    // The key ID is the last 8 digits of the fingerprint set above, 01234567.
    const std::string good = "    V4 RSA/SHA256 Signature, key ID 01234567: OK";
    struct Case {
        std::string output;
        bool want;
    };
    // A header is the exact path and a colon, and the indented lines under it belong to it until
    // the next line that is not indented. "notice:" therefore ends the block, and a path with an
    // "x" added is another file. One BAD line outweighs a good one.
    const std::vector<Case> cases = {
        {file + ":\n" + good + "\n    MD5 digest: OK\n", true},
        // Checks under another header, or outside any header, are not this file's.
        {"other.rpm:\n" + good + "\n" + file + ":\n    MD5 digest: OK\n", false},
        {file + ":\n    MD5 digest: OK\nnotice:\n" + good + "\n", false},
        {file + "x:\n" + good + "\n", false},
        {file + ":\n" + good + "\n    V4 RSA/SHA256 Signature, key ID 89abcdef: BAD\n", false},
    };
    for (const auto& c : cases) {
        const std::string out = dir.file("out", c.output);
        // The script prints the text from a file, so none of it passes through shell quoting. It
        // ends with status 0 each time, which leaves the text to decide.
        Rpm rpm({.bin = tool_script(dir, "rpm", "cat '" + out + "'\n")});
        EXPECT_EQ(rpm.package_file_is_signed_by_velmor(file), c.want) << c.output;
    }
}

TEST(RpmRecorded, VerifyLines) {
    ScratchDir dir("rpm_verify");
    // The file really exists, so the rows that name it test the matching of lines and not the
    // handling of a missing file.
    const std::string conf = dir.file("tool.conf", "x");
    struct Case {
        const char* output;
        int exit;
        std::optional<std::string> file;
        int want;
    };
    // The result is 1 for no damage and 0 for damage or a failed check. Dots alone are a pass; a
    // letter or digit among them marks a difference. Where a file is given, lines about other
    // paths do not count, so that row is 1 in spite of exit status 1. A package that is not
    // installed is 1 too.
    const std::vector<Case> cases = {
        {"", 0, std::nullopt, 1},
        {".........  c /etc/a.conf\n", 0, std::nullopt, 1},
        {"S.5....T.  c /etc/a.conf\n", 1, std::nullopt, 0},
        {"missing   c /etc/b.conf\n", 1, std::nullopt, 0},
        {"S.5....T.    /usr/bin/other\n", 1, conf, 1},  // another file changed
        {"error: rpmdb: damaged\n", 1, std::nullopt, 0},
        {"", 1, std::nullopt, 0},  // failed without a word
        {"package tool is not installed\n", 1, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        Rpm rpm({.bin = tool_script(dir, "rpm", std::string("printf '%s' '") + c.output + "'\nexit " + std::to_string(c.exit) + "\n")});
        EXPECT_EQ(rpm.verify_package("tool", c.file), c.want) << c.output;
    }
    Rpm flagged({.bin = tool_script(dir, "rpm2", "echo 'S.5....T.  c " + conf + "'\nexit 1\n")});
    // The counterpart of the row about another file: now the changed path is the one asked for.
    EXPECT_EQ(flagged.verify_package("tool", conf), 0);
    Rpm killed({.bin = tool_script(dir, "rpm3", "kill -9 $$\n")});
    // Death by a signal leaves neither output nor an exit status, and must not pass for an intact
    // package, whether the whole package, a missing file or an empty name is asked about.
    EXPECT_EQ(killed.verify_package("tool"), 0);
    EXPECT_EQ(killed.verify_package("tool", dir / "missing-file"), 0);
    EXPECT_EQ(killed.verify_package(""), 0);
}

TEST(RpmRecorded, ObsoletesRequirementsAndOwners) {
    ScratchDir dir("rpm_rec");
    // The fake plays both runs. The first lists what is obsoleted, with conditions and with
    // velmor-old twice; the second, asked about those names, reports one as missing, one as
    // installed, and exits with 1.
    Rpm obsoletes({.bin = tool_script(dir, "rpm", R"(case "$*" in
*--obsoletes*) printf 'velmor-old >= 1.0\nexim-x < 2\nvelmor-old = 1.1\n' ;;
*) printf 'package exim-x is not installed\nvelmor-old-1.0-1.vl11.noarch\n'; exit 1 ;;
esac
)")});
    // The "is not installed" line is dropped and the installed package is kept, although the
    // second run failed.
    EXPECT_EQ(obsoletes.installed_obsoletes(), (std::vector<std::string>{"velmor-old-1.0-1.vl11.noarch"}));
    const std::string log = dir / "calls";
    Rpm none({.bin = tool_script(dir, "rpm_none", "echo \"$*\" >> '" + log + "'\n")});
    EXPECT_TRUE(none.installed_obsoletes().empty());
    // With no names, a second run would be a query without operands; the log shows that the first
    // run was the only one.
    EXPECT_EQ(ScratchDir::slurp(log), "-q -a --nodigest --nosignature --obsoletes\n") << "no second run for no names";

    Rpm requirements({.bin = tool_script(dir, "rpm_req", "printf 'libc.so.6()(64bit)\\nbash >= 4.0\\nrpmlib(CompressedFileNames) <= 3.0.4-1\\n'\n")});
    // The name ends at the first blank and the rest is the condition, so "bash >= 4.0" gives
    // "bash" and ">= 4.0". Brackets belong to the name, and a requirement without a condition has
    // nullopt.
    EXPECT_EQ(requirements.qR({"tool"}), (std::map<std::string, std::optional<std::string>>{
                                          {"libc.so.6()(64bit)", std::nullopt},
                                          {"bash", ">= 4.0"},
                                          {"rpmlib(CompressedFileNames)", "<= 3.0.4-1"}}));
    Rpm empty({.bin = tool_script(dir, "rpm_empty", "exit 1\n")});
    EXPECT_TRUE(empty.qR({"tool"}).empty());
    Rpm nofiles({.bin = tool_script(dir, "rpm_nofiles", "echo '(contains no files)'\n")});
    // rpm prints this sentence in place of a list; taken as a line of output it would become a
    // path.
    EXPECT_EQ(nofiles.list_files_from_installed_package("meta"), std::vector<std::string>{});
    // The tool fails on every call here, and the result for a key that was not added is 0.
    EXPECT_EQ(empty.add_repo_keys({"https://keys.example.invalid/key.asc"}), 0);
}

TEST(RpmLock, QueriesGoWithoutTheLock) {
    // needs_lock judges by the arguments alone and starts nothing, so any program will do.
    const Rpm rpm({.bin = "/bin/true"});
    // Whatever is not known to be a plain query takes the lock, the empty argument list included.
    // One changing option is enough: -V alone goes without the lock, -V with --import does not.
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{"-q", "--", "x"}, false}, {{"-qa"}, false},  {{"-ql", "--", "x"}, false},
        {{"-V", "--", "x"}, false}, {{"-K", "-v"}, false}, {{"-V", "--import", "k"}, true},
        {{"-U", "--", "x"}, true},  {{"-e", "x"}, true},   {{"--import", "k"}, true},
        {{"--verifydb"}, true},     {{}, true},
    };
    // The label tests for the empty row first, because front() on an empty vector is undefined.
    for (const auto& [args, locked] : cases) EXPECT_EQ(rpm.needs_lock(args), locked) << (args.empty() ? "" : args.front());
}

}  // namespace
