// Load and dump of a 5 MB generated JSON document: our codec beside
// Boost.JSON, RapidJSON, simdjson (the limit of what parsing costs) and
// Perl's JSON::XS (run as a child, timing itself), with the ratios of one
// run.  Usage: bench_json [google benchmark flags]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/json.hpp>
#include <fmt/format.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include "Velmor/JSON.hpp"

// Generates one document in memory and times parsing and dumping it in two passes. The registered
// benchmarks cover our codec and Boost.JSON; comparison() then measures every codec again with
// median_ms and prints one table. All of them work on the text that document() returns, and only
// the Perl child gets it by way of a temporary file and reports its own times. A codec that
// rejects the text ends the program or loses its row, so a failed parse is not shown as a time.
extern char** environ;

namespace {

// 5 * 2^20 = 5,242,880 bytes. The table divides by 1e6, so it shows 5.24 MB.
constexpr std::size_t DOCUMENT_BYTES = 5u << 20;

// A deterministic document: records with escapes, raw UTF-8, 64-bit edge
// values, doubles, booleans and nulls.
const std::string& document() {
    // Built on the first call and kept until exit; later calls return a reference to the same
    // string.
    static const std::string doc = [] {
        std::string out = "[";
        std::uint64_t seed = 12345;
        // Linear congruential generator that relies on unsigned wrap-around at 2^64. The shift
        // keeps the upper 31 bits, as the low bits of such a generator repeat quickly, so results
        // lie in 0 .. 2147483647.
        auto next = [&] {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            return seed >> 33;
        };
        // The size is tested before a record is added, so the last record is always whole and the
        // text ends slightly above the limit.
        for (std::uint64_t i = 0; out.size() < DOCUMENT_BYTES; ++i) {
            if (i) out += ',';
            // In the raw string the backslash escapes stay as written, so a parser has to decode
            // them, and doubled braces come out as single ones. "big" counts down from the largest
            // unsigned 64-bit value, "neg" counts up from one above the smallest signed one, and
            // "n" lies in -1000000000 .. 1147483647.
            out += fmt::format(
                R"({{"id":{},"name":"user {} \"quoted\" back\\slash\nline\ttab \u00e9\u20ac\u0001","uid":{},)"
                R"("big":{},"neg":{},"ratio":{},"flags":[true,false,null],)"
                R"("tags":["caf\u00e9","é","€","😀","plain text that is a little longer than the rest"],)"
                R"("nested":{{"k":"v","n":{},"list":[1,2,3,{{}},[]]}}}})",
                i, next(), next() % 65536, 18446744073709551615ULL - i, -9223372036854775807LL + static_cast<long long>(i),
                static_cast<double>(next()) / 3.0e7, static_cast<long long>(next()) - 1000000000LL);
        }
        out += "]";
        return out;
    }();
    return doc;
}

// Load rewrites the escapes of the caller's text, as every caller gets it.
Velmor::Value our_load(std::string& text) { return Velmor::JSON::Load(text); }

// Needs rounds >= 1, since the middle element is read unconditionally. With 5 rounds that is
// ms[2]; an even count would give the upper of the two middle values.
double median_ms(const std::function<void()>& run, int rounds = 5) {
    run();  // warm-up
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The depth limit is set to our codec's, so both accept the same nesting; the document itself goes
// five levels deep. Bad input throws.
boost::json::value boost_parse(const std::string& text) {
    boost::json::parse_options opts;
    opts.allow_invalid_utf8 = true;
    opts.max_depth = Velmor::JSON::MAX_DEPTH;
    return boost::json::parse(text, {}, opts);
}

// The length is passed, so the text needs no terminator for its end to be found. The returned
// document owns the memory of its values, which is freed with it.
std::unique_ptr<rapidjson::Document> rapid_parse(const std::string& text) {
    auto d = std::make_unique<rapidjson::Document>();
    d->Parse(text.data(), text.size());
    if (d->HasParseError()) std::abort();
    return d;
}

// The copy out of the buffer is part of the timed work, so the result is an owned string, as
// boost::json::serialize returns.
std::string rapid_dump(const rapidjson::Document& d) {
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buf);
    d.Accept(writer);
    return std::string(buf.GetString(), buf.GetSize());
}

// Runs JSON::XS (byte mode, as the panel's Perl side uses it) on the file;
// it prints "parse_ms dump_ms", medians of 5 after a warm-up.
bool perl_times(const std::string& file, double& parse_ms, double& dump_ms) {
    // The median index 5 / 2 = 2.5 is truncated to 2, the same middle element that median_ms
    // picks.
    static const char* script = R"(
use strict; use JSON::XS; use Time::HiRes qw(time);
open(my $fh, '<:raw', $ARGV[0]) or die "$ARGV[0]: $!"; local $/; my $t = <$fh>;
my $j = JSON::XS->new->allow_nonref; my $v = $j->decode($t); $j->encode($v);
sub med { my @s = sort { $a <=> $b } @_; $s[@s / 2] }
my (@p, @d);
for (1 .. 5) { my $s = time; $v = $j->decode($t); push @p, (time - $s) * 1000;
               $s = time; my $o = $j->encode($v); push @d, (time - $s) * 1000; }
printf "%.3f %.3f\n", med(@p), med(@d);
)";
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child except for the duplicate made on its
    // descriptor 1. The parent must close its own write end before reading, or the read would
    // never see the end.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<std::string> args = {"perl", "-e", script, file};
    std::vector<char*> argv;
    // These pointers refer into args, which must stay unchanged until the spawn has returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // On failure there is no child: the read below ends at once, and the function returns before
    // waitpid could use the pid.
    const int rc = ::posix_spawnp(&pid, "perl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    if (rc != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A script that dies, for example because JSON::XS is not installed, exits non-zero and gives
    // false here.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::sscanf(out.c_str(), "%lf %lf", &parse_ms, &dump_ms) == 2;
}

// Each iteration needs a fresh copy, because the previous load changed its text. The copy is
// inside the timed loop and counts as part of the load.
void BM_VelmorLoad(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = document();
        benchmark::DoNotOptimize(our_load(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_VelmorLoad)->Unit(benchmark::kMillisecond);

void BM_VelmorDump(benchmark::State& state) {
    std::string text = document();
    const Velmor::Value v = our_load(text);
    for (auto _ : state) benchmark::DoNotOptimize(Velmor::JSON::Dump(v));
}
BENCHMARK(BM_VelmorDump)->Unit(benchmark::kMillisecond);

void BM_BoostParse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(boost_parse(document()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_BoostParse)->Unit(benchmark::kMillisecond);

void BM_BoostSerialize(benchmark::State& state) {
    const boost::json::value v = boost_parse(document());
    for (auto _ : state) benchmark::DoNotOptimize(boost::json::serialize(v));
}
BENCHMARK(BM_BoostSerialize)->Unit(benchmark::kMillisecond);

void comparison() {
    const std::string& doc = document();
    // The loaded value is a temporary that dies within the round, so freeing it is timed too. The
    // same holds for the Boost.JSON and RapidJSON loads below.
    const double load_ms = median_ms([&] {
        std::string text = doc;
        benchmark::DoNotOptimize(our_load(text));
    });
    std::string copy = doc;
    const Velmor::Value ours = our_load(copy);
    const double our_dump = median_ms([&] { benchmark::DoNotOptimize(Velmor::JSON::Dump(ours)); });
    const double boost_load = median_ms([&] { benchmark::DoNotOptimize(boost_parse(doc)); });
    const boost::json::value theirs = boost_parse(doc);
    const double boost_dump = median_ms([&] { benchmark::DoNotOptimize(boost::json::serialize(theirs)); });
    const double rapid_load = median_ms([&] { benchmark::DoNotOptimize(rapid_parse(doc)); });
    const auto rapid_doc = rapid_parse(doc);
    const double rapid_dump_ms = median_ms([&] { benchmark::DoNotOptimize(rapid_dump(*rapid_doc)); });
    // simdjson reads from a padded copy, made once (its parser's own
    // requirement), and reuses its parser as it is meant to be used.
    const simdjson::padded_string padded(doc);
    simdjson::dom::parser simd_parser;
    const double simd_load = median_ms([&] {
        simdjson::dom::element e;
        if (simd_parser.parse(padded).get(e) != simdjson::SUCCESS) std::abort();
        benchmark::DoNotOptimize(e);
    });
    // An element points into its parser's memory and is invalid after that parser's next parse.
    // The document to dump is therefore parsed after the last timed load.
    simdjson::dom::element simd_doc;
    if (simd_parser.parse(padded).get(simd_doc) != simdjson::SUCCESS) std::abort();
    const double simd_dump = median_ms([&] { benchmark::DoNotOptimize(simdjson::to_string(simd_doc)); });

    // mkostemp writes the chosen name into this array, which then serves for the child's argument
    // and the unlink.
    char path[] = "/tmp/json_bench.XXXXXX";
    const int fd = ::mkostemp(path, O_CLOEXEC);
    double perl_load = 0, perl_dump = 0;
    bool have_perl = false;
    if (fd >= 0) {
        // A short write counts as failure, and the && then keeps Perl from timing a truncated
        // document.
        have_perl = ::write(fd, doc.data(), doc.size()) == static_cast<ssize_t>(doc.size()) &&
                    perl_times(path, perl_load, perl_dump);
        ::close(fd);
        ::unlink(path);
    }
    std::printf("\nDocument: %.2f MB, medians of 5 rounds in one run\n", static_cast<double>(doc.size()) / 1e6);
    std::printf("%-20s %10s %10s %12s %12s\n", "", "load ms", "dump ms", "ours/load", "ours/dump");
    // The ratios are our time over the row's: 20 ms for ours against 10 ms gives 2.00, so above 1
    // ours is slower. Our own row shows 1.00.
    auto row = [&](const char* name, double l, double d) {
        std::printf("%-20s %10.2f %10.2f %12.2f %12.2f\n", name, l, d, load_ms / l, our_dump / d);
    };
    row("Velmor::JSON", load_ms, our_dump);
    row("Boost.JSON 1.81", boost_load, boost_dump);
    row("RapidJSON 1.1", rapid_load, rapid_dump_ms);
    row("simdjson 3.0", simd_load, simd_dump);
    if (have_perl)
        row("Perl JSON::XS", perl_load, perl_dump);
    else
        std::printf("%-20s (perl with JSON::XS did not run)\n", "Perl JSON::XS");
}

}  // namespace

// Initialize takes out the flags it knows, and whatever is left stops the program. The table
// follows whichever benchmarks the flags selected.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    comparison();
    return 0;
}
