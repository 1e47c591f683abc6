/*
 * Tests the process table reader and the lookups built on it: by name, by owner and by parent.
 * Most tests write made-up process records into a FakeProc directory and point PROC_PATH at it, so
 * that every field is known beforehand. The PsParserReal tests scan the machine's own processes
 * instead, using helpers they start themselves. Results follow the order of the directory listing,
 * so lists are sorted before they are compared, or the expected order is worked out from the
 * table.
 */
#include "Velmor/PsParser.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "Velmor/Local.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "tests/unit/support/ProcFixture.hpp"

namespace Velmor::PsParser {
namespace {

using test::FakeProc;

// Returns a pointer into the table, or null when the PID is absent. It is valid only while that
// table lives, so don't pass a temporary.
const ProcRecord* find(const Table& t, const std::string& pid) {
    auto it = std::find_if(t.begin(), t.end(), [&](const ProcRecord& r) { return r.pid == pid; });
    return it == t.end() ? nullptr : &*it;
}

class FakeTable : public ::testing::Test {
  protected:
    void SetUp() override {
        using P = FakeProc::Process;
        // An ordinary daemon, one with ")" and blanks in its short name and
        // a newline in its command line, a kernel thread, a process below
        // the reserved PIDs, and one whose stat record was cut short.
        fake.add("4242", P{.uid = 65534,
                           .stat = FakeProc::stat_line("4242", "mydaemon", 'S', 1, 4242, -5),
                           .cmdline = std::string("/usr/sbin/mydaemon\0-f\0conf file\0", 31),
                           .exe = "/usr/sbin/mydaemon",
                           .statm = "100 25 3 1 0 10 0\n"});
        // The short name itself holds ")" and "(", so cutting at the first ")" would take part of
        // the name for the state. The explicit length 11 keeps the closing NUL of the command
        // line.
        fake.add("4300", P{.uid = 0,
                           .stat = FakeProc::stat_line("4300", "odd) name (x", 'R', 4242),
                           .cmdline = std::string("odd) na\nme\0", 11),
                           .exe = "/opt/odd"});
        // No command line is given here or for 350, which is how kernel threads look; their
        // command is then the short name in brackets.
        fake.add("2", P{.uid = 0, .stat = FakeProc::stat_line("2", "kthreadd", 'S', 0, 0)});
        fake.add("350", P{.uid = 0, .stat = FakeProc::stat_line("350", "kworker/0:1", 'I', 2, 0)});
        fake.add("120", P{.uid = 0, .stat = FakeProc::stat_line("120", "early", 'S', 1, 120),
                          .cmdline = std::string("/sbin/early\0", 12), .exe = "/sbin/early"});
        fake.add("5000", P{.uid = 0, .stat = "5000 (cut)", .cmdline = std::string("cut\0", 4)});
    }
    // Must stay above path: members are built in order of declaration, and path needs the
    // directory's name. They are destroyed in reverse, so path goes first.
    FakeProc fake;
    Local<std::string> path{PROC_PATH, fake.path()};
};

TEST_F(FakeTable, RecordsCarryTheFieldsOfEachProcess) {
    const auto table = fast_parse_ps();
    ASSERT_TRUE(table);
    EXPECT_EQ(find(*table, "5000"), nullptr) << "a stat record without fields is skipped";
    const auto* d = find(*table, "4242");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->uid, 65534u);
    EXPECT_EQ(d->user, "65534");
    EXPECT_EQ(d->nice, -5);
    EXPECT_EQ(d->state, "S");
    EXPECT_EQ(d->ppid, 1);
    EXPECT_EQ(d->command, "/usr/sbin/mydaemon -f conf file");
    EXPECT_FALSE(d->mem);

    const auto* odd = find(*table, "4300");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->user, "root");
    EXPECT_EQ(odd->state, "R") << "split at the last )";
    EXPECT_EQ(odd->ppid, 4242);
    EXPECT_EQ(odd->command, "odd) na\nme");

    const auto* kthread = find(*table, "350");
    ASSERT_TRUE(kthread);
    EXPECT_EQ(kthread->command, "[kworker/0:1]");
}

TEST_F(FakeTable, OptionsSelectAndTrimRecords) {
    auto pids = [](const Table& t) {
        std::vector<std::string> out;
        for (const auto& r : t) out.push_back(r.pid);
        std::sort(out.begin(), out.end());
        return out;
    };
    // PID 120 has a command line like any program, yet it is left out along with the kernel
    // threads, because it lies below the reserved PIDs.
    EXPECT_EQ(pids(*fast_parse_ps({.exclude_kernel = true})), (std::vector<std::string>{"4242", "4300"}));
    EXPECT_EQ(pids(*fast_parse_ps({.want_pid = 350})), (std::vector<std::string>{"350"}));
    EXPECT_EQ(pids(*fast_parse_ps({.want_uid = 65534})), (std::vector<std::string>{"4242"}));
    // The four are 2, 120, 350 and 4300; 5000 is root's too but has no usable stat record. So 0
    // must not be read as "no user given", and low PIDs stay in unless exclude_kernel is set.
    EXPECT_EQ(pids(*fast_parse_ps({.want_uid = 0})).size(), 4u) << "uid 0 selects the superuser's processes";

    // Without the command line, even an ordinary program is shown by its short name in brackets,
    // as a kernel thread would be.
    const auto named = fast_parse_ps({.want_pid = 4300, .skip_cmdline = true});
    EXPECT_EQ(named->at(0).command, "[odd) name (x]");

    // With both sources skipped, the owner is still known, and the other fields stay unset instead
    // of holding zeros.
    const auto bare = fast_parse_ps({.want_pid = 4242, .skip_cmdline = true, .skip_stat = true});
    ASSERT_EQ(bare->size(), 1u);
    EXPECT_EQ(bare->at(0).uid, 65534u);
    EXPECT_FALSE(bare->at(0).command || bare->at(0).state || bare->at(0).ppid || bare->at(0).nice);

    const auto stats = fast_parse_ps({.memory_stats = true, .cpu_stats = true, .elapsed_stats = true,
                                      .want_pid = 4242});
    EXPECT_TRUE(stats->at(0).mem && stats->at(0).cpu && stats->at(0).elapsed);
}

TEST_F(FakeTable, SkipStatConflictsAreRefusedInOrder) {
    struct Case {
        ParseOptions options;
        std::string word;
    };
    // Each case also lacks skip_cmdline, which skip_stat requires, yet only the last one is told
    // so. The order is thus exclude_kernel, cpu_stats, elapsed_stats, skip_cmdline, and the
    // message names the first conflict.
    const Case cases[] = {
        {{.cpu_stats = true, .exclude_kernel = true, .skip_stat = true}, "exclude_kernel"},
        {{.cpu_stats = true, .elapsed_stats = true, .skip_stat = true}, "cpu_stats"},
        {{.elapsed_stats = true, .skip_stat = true}, "elapsed_stats"},
        {{.skip_stat = true}, "skip_cmdline"},
    };
    for (const auto& c : cases) {
        try {
            fast_parse_ps(c.options);
            ADD_FAILURE() << c.word;
        } catch (const PlainError& e) {
            EXPECT_NE(std::string(e.what()).find(c.word), std::string::npos) << e.what();
        }
    }
}

TEST_F(FakeTable, WithoutTheProcessFileSystemTheFallbackAnswers) {
    // The fake directory still holds mydaemon, so the empty answer shows that it was not read.
    Local<bool> off(READ_PROC, false);
    EXPECT_FALSE(fast_parse_ps());
    EXPECT_TRUE(get_pids_by_name(std::string("mydaemon")).empty());
}

TEST(PsParserChildren, DescendantsOnceEachAndNoLoopOnACycle) {
    FakeProc fake;
    Local<std::string> path(PROC_PATH, fake.path());
    using P = FakeProc::Process;
    auto add = [&](const char* pid, int ppid) {
        fake.add(pid, P{.stat = FakeProc::stat_line(pid, "p", 'S', ppid), .cmdline = std::string("p\0", 2)});
    };
    // The tree: 400 has the children 401 and 402; 401 leads to 403 and on to 405; 402 leads to
    // 404. 410 has no children.
    add("400", 1);
    add("401", 400);
    add("402", 400);
    add("403", 401);
    add("404", 402);
    add("405", 403);
    add("410", 1);
    // Two records that a snapshot taken while PIDs are reused can show as
    // each other's parent.
    add("500", 501);
    add("501", 500);
    // The children first, then the first child's descendants, then the
    // next's.  Siblings come in table order, which is the order in which the
    // file system lists the directories (creation order on some, not on
    // others): the expected lists follow it.
    const auto table = fast_parse_ps({.skip_cmdline = true});
    ASSERT_TRUE(table);
    const auto at = [&](const char* pid) { return std::find_if(table->begin(), table->end(), [&](const ProcRecord& r) { return r.pid == pid; }); };
    // Both iterators point into the same table, so comparing them tells which sibling was listed
    // first.
    const bool first_401 = at("401") < at("402");
    const std::vector<pid_t> from_400 =
        first_401 ? std::vector<pid_t>{401, 402, 403, 405, 404} : std::vector<pid_t>{402, 401, 404, 403, 405};
    EXPECT_EQ(get_child_pids({400}), from_400);
    // Repeating 400, or adding 401 which is already below it, changes nothing: each PID is
    // reported once.
    EXPECT_EQ(get_child_pids({400, 401, 400}), from_400);
    // 401 is walked first and gives 403 and 405. The walk from 400 then adds 401 itself, 402 and
    // 404, without repeating the first two. A starting PID can therefore appear in the result when
    // it descends from another one.
    EXPECT_EQ(get_child_pids({401, 400}),
              first_401 ? (std::vector<pid_t>{403, 405, 401, 402, 404}) : (std::vector<pid_t>{403, 405, 402, 401, 404}));
    EXPECT_TRUE(get_child_pids({410}).empty());
    // 501 is a child of 500 and also its parent. The walk stops there and does not report 500 as
    // its own descendant.
    EXPECT_EQ(get_child_pids({500}), (std::vector<pid_t>{501}));
}

class FakeNames : public ::testing::Test {
  protected:
    void SetUp() override {
        using P = FakeProc::Process;
        // Every record made here has the short name "x", so a match can come only from the command
        // line or the executable.
        auto add = [&](const char* pid, uid_t uid, std::string cmdline, std::string exe) {
            fake.add(pid, P{.uid = uid, .stat = FakeProc::stat_line(pid, "x", 'S', 1), .cmdline = cmdline,
                            .exe = exe});
        };
        add("1001", 0, std::string("/usr/sbin/httpd\0-k\0start\0", 25), "/usr/sbin/httpd");
        // A process that rewrote its title: the first word is "httpd:", no longer a path.
        add("1002", 65534, std::string("httpd: worker\0", 14), "/usr/sbin/httpd");
        add("1003", 0, std::string("nginx: master process\0", 22), "/usr/sbin/nginx");
        add("1004", 0, std::string("/usr/bin/perl\0-w\0-T\0/usr/local/bin/tailwatchd\0", 46), "/usr/bin/perl");
        // The counterpart of 1004: the same script path as an argument, but less is no
        // interpreter, so this process must not be found as tailwatchd.
        add("1005", 0, std::string("/usr/bin/less\0/usr/local/bin/tailwatchd\0", 40), "/usr/bin/less");
        add("1006", 0, std::string("-bash\0", 6), "/bin/bash");
        add("1007", 0, std::string("renamed title\0", 14), "/usr/sbin/exim4");
        add("1008", 0, std::string("/usr/bin/python3.11\0/opt/svc.py\0", 32), "/usr/bin/python3.11");
        add("1009", 0, std::string("/usr/sbin/httpd\0", 16), "");  // kernel-side or gone: no exe link
        add("250", 0, std::string("/usr/sbin/httpd\0", 16), "/usr/sbin/httpd");
        // The literal is split because a hex escape takes in every hex digit that follows;
        // unsplit, the "d" would become part of it.
        add("1011", 0, std::string("/opt/caf\xe9" "d\0-x\0", 14), "/opt/caf\xe9" "d");  // not UTF-8
        // A daemon that dropped its privileges: the kernel shows its
        // directory as root's, its status record tells the owner.
        fake.add("1010", FakeProc::Process{.uid = 0, .stat = FakeProc::stat_line("1010", "dropper", 'S', 1),
                                           .cmdline = std::string("/usr/sbin/dropper\0", 18),
                                           .exe = "/usr/sbin/dropper", .status_uid = 65534});
        // A process of nobody's with root's effective ID (a program that
        // is not set-user-ID root here): root's.
        fake.add("1012", FakeProc::Process{.uid = 0, .stat = FakeProc::stat_line("1012", "reexec", 'S', 1),
                                           .cmdline = std::string("/usr/sbin/reexec\0", 17),
                                           .exe = "/usr/sbin/reexec", .status_uid = 0, .status_real_uid = 65534});
    }
    // Scans return PIDs in directory order, which differs between file systems.
    std::vector<pid_t> sorted(std::vector<pid_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    FakeProc fake;
    Local<std::string> path{PROC_PATH, fake.path()};
};

TEST_F(FakeNames, ProgramsAreFoundByNameExecutableAndScript) {
    struct Case {
        NameArg name;
        std::vector<pid_t> pids;
    };
    // Four records involve httpd, but two are expected: 1009 has no executable link and 250 is
    // below the reserved PIDs.
    const Case cases[] = {
        {std::string("httpd"), {1001, 1002}},  // ":" after the title word; below 300 skipped
        {std::string("nginx"), {1003}},
        {std::string("tailwatchd"), {1004}},    // a known interpreter's script, options dropped
        {std::string("svc.py"), {1008}},        // versioned interpreter name
        {std::string("less"), {1005}},
        {std::string("bash"), {1006}},          // a login shell's "-"
        {std::string("exim4"), {1007}},         // the executable, whatever the title
        {std::string("renamed"), {1007}},
        {std::vector<std::string>{"nginx", "exim4"}, {1003}},  // the executable counts for one name only
        {std::vector<std::string>{"exim4.x"}, {}},
        {std::string("httpd.*"), {}},           // names are literal
        {std::string("caf\xe9" "d"), {1011}},       // bytes, not characters
        {std::string("caf"), {}},
        {std::string(""), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(sorted(get_pids_by_name(c.name)), c.pids) << c.pids.size();
}

TEST_F(FakeNames, OwnersRestrictAndCatchAllPatternsFindNothing) {
    EXPECT_EQ(sorted(get_pids_by_name(std::string("httpd"), std::vector<std::string>{"root"})),
              (std::vector<pid_t>{1001}));
    // An owner may be given as a number in text form as well as by name.
    EXPECT_EQ(sorted(get_pids_by_name(std::string("httpd"), std::vector<std::string>{"65534"})),
              (std::vector<pid_t>{1002}));
    // An unknown owner must narrow the result to nothing; dropping it from the list would leave
    // the search open to all users.
    EXPECT_TRUE(get_pids_by_name(std::string("httpd"), std::vector<std::string>{"no-such-user-pk9"}).empty());
    EXPECT_EQ(get_pids_by_name(std::string("dropper"), std::vector<std::string>{"nobody"}),
              (std::vector<pid_t>{1010}));
    EXPECT_TRUE(get_pids_by_name(std::string("dropper"), std::vector<std::string>{"root"}).empty());
    EXPECT_EQ(fast_parse_ps({.want_pid = 1010})->at(0).uid, 65534u);
    // The effective ID decides under both rules, so nobody's real ID does not make 1012 nobody's
    // process.
    for (const auto rule : {Proc::Stat::OwnerRule::Effective, Proc::Stat::OwnerRule::ServiceCheck}) {
        EXPECT_TRUE(get_pids_by_name(std::string("reexec"), std::vector<std::string>{"nobody"}, rule).empty());
        EXPECT_EQ(get_pids_by_name(std::string("reexec"), std::vector<std::string>{"root"}, rule),
                  (std::vector<pid_t>{1012}));
    }
    // The pattern is passed by reference, so the Regex has to outlive the call.
    const Regex all(".*");
    EXPECT_TRUE(get_pids_by_name(std::cref(all)).empty());
    // Both ends are anchored and 1001 still matches, so the pattern is tried on the program's name
    // and not on its full path or command line.
    const Regex web("^(?:httpd|nginx)$");
    EXPECT_EQ(sorted(get_pids_by_name(std::cref(web))), (std::vector<pid_t>{1001, 1002, 1003}));
}

TEST(PsParserReal, ScansFindARealProcessByNameAndOwner) {
    test::Helpers helpers;
    Local<pid_t> reserved(RESERVED_PIDS, 2);  // whatever PIDs the machine hands out
    const pid_t root_one = helpers.start();
    const pid_t nobody_one = helpers.start({"setuid", "65534"});
    const pid_t dropped = helpers.start({"drop", "65534"});
    auto sorted = [](std::vector<pid_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // All three helpers run the same program, so only the owner can tell them apart in the
    // searches that follow.
    EXPECT_EQ(sorted(get_pids_by_name(helpers.name())), sorted({root_one, nobody_one, dropped}));
    EXPECT_EQ(sorted(get_pids_by_name(helpers.name(), std::vector<std::string>{"nobody"})),
              sorted({nobody_one, dropped}));
    EXPECT_EQ(get_pids_by_name(helpers.name(), std::vector<std::string>{"0"}), (std::vector<pid_t>{root_one}));

    const auto info = get_pid_info(nobody_one);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->user, "nobody");
    EXPECT_EQ(info->ppid, ::getpid());
    EXPECT_EQ(info->command, helpers.path() + " ready pause");
    // PID 0 gives an empty result, not an exception.
    EXPECT_FALSE(get_pid_info(0));
}

TEST(PsParserReal, AnUnprivilegedCallerFindsOnlyItsOwnProcesses) {
    test::Helpers helpers;
    Local<pid_t> reserved(RESERVED_PIDS, 2);
    helpers.start();
    const pid_t mine = helpers.start({"setuid", "65534"});
    // Giving up root cannot be undone, so it happens in a child and the test program keeps its
    // privileges.
    const int rc = test::run_in_child([&] {
        // The group goes first: once the user ID is no longer root's, the process may not change
        // its groups.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) return 2;
        // Asks for root's processes but expects only the caller's own: for an unprivileged caller
        // the requested owner does not count. The root helper started above must not show up.
        const auto found = get_pids_by_name(helpers.name(), std::vector<std::string>{"root"});
        if (found != std::vector<pid_t>{mine}) {
            for (const pid_t p : found) std::fprintf(stderr, "found %d\n", p);
            return 1;
        }
        return 0;
    });
    // 1 means a wrong list, printed by the child beforehand; 2 means the IDs could not be changed.
    EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace Velmor::PsParser
