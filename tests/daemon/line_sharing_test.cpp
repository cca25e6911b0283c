// No local user can starve the others of the line: real processes of other users (children
// that take another uid) beside root's calls through the library and a second user's
// through the read-only socket. A hostile user holding its places with queries the board
// never answers, or connecting, asking and closing in a loop; a member of the control
// socket's group holding every place it can; a counters flood and a connect/close flood.
// The bounds asserted are the behaviour itself: nobody's call fails, their median stays
// within 3x of their unloaded calls, none waits longer than its own time plus one
// unanswered request's hold of the line, and the hostile user's unanswered requests hold
// the line at most their share.
#include "answer_rule.h"
#include "client_registry.h"
#include "daemon_fixture.h"

#include "run_command.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sstream>
#include <sys/wait.h>
#include <termios.h>

using namespace morvane;
using namespace morvane::test;

namespace {

constexpr uid_t kNobody = 65534;
constexpr uid_t kSecondUser = 65533;
constexpr uid_t kThirdUser = 65532;
constexpr gid_t kNoGroup = 65534;

// What the board leaves unanswered in these tests, and what the callers ask.
constexpr Key kSupplyVoltage{kMcu, kQuery, 0x0B};
constexpr std::string_view kUnansweredExport = "GetSupplyVoltage";

// Calls every 50 ms; one unanswered request holds the line its wait and the settling.
constexpr auto kCallPeriod = 50ms;
constexpr auto kOneHold = wire::kAnswerWait + wire::kLateAnswerGrace;
// The unloaded phase, then the phase beside the hostile user.
constexpr auto kUnloaded = 1s;
constexpr auto kLoaded = 5s;
// A scheduler's noise on a loaded test machine, beside the 3x.
constexpr auto kNoise = 2ms;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A child process that runs `work` as `uid` (and `gid`) and hands back what it returns.
class Peer {
public:
    Peer(uid_t uid, gid_t gid, const std::function<std::string()>& work) {
        int ends[2];
        if (::pipe(ends) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ends[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
            const std::string result = work();
            (void)!::write(ends[1], result.data(), result.size());
            ::_exit(0);
        }
        ::close(ends[1]);
        out_ = ends[0];
    }
    ~Peer() { (void)Finish(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Waits for its end: what it returned.
    std::string Finish() {
        if (pid_ <= 0) return result_;
        char buffer[4096];
        for (ssize_t n; (n = ::read(out_, buffer, sizeof buffer)) > 0;)
            result_.append(buffer, static_cast<std::size_t>(n));
        ::close(out_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return result_;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string result_;
};

// Call times, split at the moment the hostile user started.
struct Calls {
    std::vector<std::chrono::microseconds> unloaded, loaded;
    int failures = 0;

    static std::chrono::microseconds Median(std::vector<std::chrono::microseconds> times) {
        if (times.empty()) return {};
        std::ranges::sort(times);
        return times[times.size() / 2];
    }
    static std::chrono::microseconds Longest(const std::vector<std::chrono::microseconds>& times) {
        return times.empty() ? std::chrono::microseconds{} : std::ranges::max(times);
    }
    std::string Text() const {
        std::ostringstream out;
        out << failures << ' ' << unloaded.size() << ' ' << loaded.size();
        for (const auto& t : unloaded) out << ' ' << t.count();
        for (const auto& t : loaded) out << ' ' << t.count();
        return out.str();
    }
    static Calls FromText(const std::string& text) {
        std::istringstream in(text);
        Calls calls;
        std::size_t unloaded = 0, loaded = 0;
        in >> calls.failures >> unloaded >> loaded;
        for (std::size_t i = 0; i < unloaded + loaded; ++i) {
            long long t = 0;
            in >> t;
            (i < unloaded ? calls.unloaded : calls.loaded).emplace_back(t);
        }
        return calls;
    }
};

// Makes `call` every 50 ms until `end`, timing each: before `loaded_from` unloaded.
Calls CallEvery50ms(const std::function<bool()>& call, Clock::time_point loaded_from, Clock::time_point end) {
    Calls calls;
    for (auto next = Clock::now(); next < end; next += kCallPeriod) {
        std::this_thread::sleep_until(next);
        const auto start = Clock::now();
        if (!call()) ++calls.failures;
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        (start < loaded_from ? calls.unloaded : calls.loaded).push_back(took);
        next = std::max(next, Clock::now() - kCallPeriod);
    }
    return calls;
}

// A program's call through the raw protocol: the board's version, answered.
bool AskAndHear(RawClient& client) {
    if (!client.AskVersion()) return false;
    const auto message = client.NextOwn(40s);
    return message && message->type == relay::Type::kAnswer;
}

// Holds `places` connections on `socket` until `end`, each with `frame` asked again as
// soon as its verdict comes.
std::string HoldPlacesAsking(const std::string& socket, int places, const Bytes& frame, Clock::time_point from,
                             Clock::time_point end) {
    std::this_thread::sleep_until(from);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < places; ++i) {
        auto client = std::make_unique<RawClient>(socket);
        if (client->NextMessage(1s) != relay::Type::kWelcome) break;
        client->Ask(frame);
        held.push_back(std::move(client));
    }
    long asked = 0;
    while (Clock::now() < end) {
        std::vector<pollfd> ready;
        for (const auto& client : held) ready.push_back({client->fd(), POLLIN, 0});
        if (::poll(ready.data(), ready.size(), 20) <= 0) continue;
        for (std::size_t i = 0; i < held.size(); ++i) {
            if ((ready[i].revents & POLLIN) == 0) continue;
            if (const auto message = held[i]->Next(20ms); message && message->type != relay::Type::kFrame) {
                held[i]->Ask(frame);
                ++asked;
            }
        }
    }
    return std::to_string(held.size()) + " " + std::to_string(asked);
}

// Connects, asks `frame`, closes, again, until `end`.
std::string ConnectAskClose(const std::string& socket, const Bytes& frame, Clock::time_point from,
                            Clock::time_point end) {
    std::this_thread::sleep_until(from);
    long cycles = 0;
    while (Clock::now() < end) {
        RawClient client(socket);
        if (client.NextMessage(1s) == relay::Type::kWelcome) client.Ask(frame);
        ++cycles;
    }
    return std::to_string(cycles);
}

// Asks for the counters back to back, many requests in each write, reading what comes,
// until `end`: how many answers came.
std::string FloodCounters(const std::string& socket, Clock::time_point from, Clock::time_point end) {
    std::this_thread::sleep_until(from);
    RawClient client(socket);
    if (client.NextMessage(1s) != relay::Type::kWelcome) return "no welcome";
    Bytes many;
    for (int i = 0; i < 1000; ++i) {
        const auto one = relay::Message(relay::Type::kCountersRequest);
        many.insert(many.end(), one.begin(), one.end());
    }
    long answers = 0;
    while (Clock::now() < end) {
        (void)::send(client.fd(), many.data(), many.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        while (const auto message = client.Next(5ms)) answers += message->type == relay::Type::kCounters;
    }
    return std::to_string(answers);
}

// Connects and closes at once, again and again, until `end`.
std::string FloodConnections(const std::string& socket, Clock::time_point from, Clock::time_point end) {
    std::this_thread::sleep_until(from);
    long cycles = 0;
    for (; Clock::now() < end; ++cycles) RawClient client(socket);
    return std::to_string(cycles);
}

class LineSharingTest : public DaemonTest {
protected:
    // Root through the library on the control socket and a second user through the
    // read-only socket call every 50 ms, unloaded then beside `hostile` (started as the
    // loaded phase begins, given that moment and the end): what both saw.
    std::pair<Calls, Calls> CallBeside(const std::function<void(Clock::time_point, Clock::time_point)>& hostile) {
        const auto loaded_from = Clock::now() + kUnloaded;
        const auto end = loaded_from + kLoaded;
        const std::string read_only = daemon().read_only_socket();
        Peer second(kSecondUser, kNoGroup, [&] {
            RawClient client(read_only);
            if (client.NextMessage(3s) != relay::Type::kWelcome) return std::string("no welcome");
            return CallEvery50ms([&] { return AskAndHear(client); }, loaded_from, end).Text();
        });
        hostile(loaded_from, end);
        EXPECT_EQ(ConnectPort(daemon().socket().c_str()), RC_SUCCESS);
        const Calls root = CallEvery50ms(
            [] {
                int32_t version = 0;
                return GetMCUVersion(&version) == RC_SUCCESS;
            },
            loaded_from, end);
        return {root, Calls::FromText(second.Finish())};
    }

    // Nobody's call failed, the medians stayed within 3x of unloaded, none waited longer
    // than one unanswered request's hold of the line per hostile user beside its own time
    // (each hostile user's first unanswered request may come in turn before it).
    static void ExpectServed(const Calls& calls, const std::string& who, int hostile_users) {
        std::cout << "figures: " << who << ": unloaded median " << Calls::Median(calls.unloaded).count()
                  << " us; beside the hostile user(s): " << calls.loaded.size() << " calls, median "
                  << Calls::Median(calls.loaded).count() << " us, longest " << Calls::Longest(calls.loaded).count()
                  << " us, " << calls.failures << " failed\n";
        EXPECT_EQ(calls.failures, 0) << who;
        ASSERT_FALSE(calls.unloaded.empty()) << who;
        ASSERT_GT(calls.loaded.size(), 20u) << who << " hardly called";
        const auto unloaded = Calls::Median(calls.unloaded);
        // A sanitized daemon beside a flood spends its time in the sanitizer's checks (and
        // in CI beside the fuzzer): there the medians are figures, not a bound.
        if (!kSanitized) {
            EXPECT_LE(Calls::Median(calls.loaded), 3 * unloaded + kNoise)
                << who << ": unloaded median " << unloaded.count() << " us";
        }
        EXPECT_LE(Calls::Longest(calls.loaded), hostile_users * kOneHold + Calls::Longest(calls.unloaded) + 100ms)
            << who;
    }

    // The requests of `name` that reached the board.
    std::size_t BoardSaw(std::string_view name) {
        const auto entries = board().requests().Entries();
        return static_cast<std::size_t>(std::ranges::count_if(entries, [&](const auto& e) { return e.name == name; }));
    }
};

// Unanswered requests may hold the line 6 s of a minute per user: 4 of 1.25 s.
constexpr std::size_t kUnansweredPerUserInAMinute = 4;

enum class Hostility { kHoldingPlaces, kConnectingAskingClosing, kCountersFlood, kConnectionFlood };
struct HostileCase {
    const char* name;
    Hostility hostility;
    int users;
    std::size_t most_log_lines;  // the daemon's of the hostile users, over the whole flood
};
// The second user's coming and going and root's coming, in the log beside the hostile
// users' lines, and a few more when the start-up probes' lines come late (what this
// bounds is a flood's tens of thousands).
constexpr std::size_t kOthersLogLines = 3 + 4;
constexpr HostileCase kHostileCases[] = {
    // Each place held: a line as it comes and as it goes.
    {"OneUserHoldingItsPlaces", Hostility::kHoldingPlaces, 1, 2 * 16 + 4},
    {"TwoUsersHoldingTheirPlaces", Hostility::kHoldingPlaces, 2, 2 * 2 * 16 + 4},
    // Its first sixteen connections, as they come and go, then its episodes.
    {"OneUserConnectingAskingClosing", Hostility::kConnectingAskingClosing, 1, 2 * 16 + 8},
    {"OneUserFloodingCounters", Hostility::kCountersFlood, 1, 2},
    {"OneUserFloodingConnections", Hostility::kConnectionFlood, 1, 2 * 16 + 8},
};

class HostileUserTest : public LineSharingTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileUserTest, RootAndASecondUserAreServedBesideIt) {
    const HostileCase& c = GetParam();
    board().SetFault(kUnansweredExport, {sim::FaultKind::kNoReply});
    // The start-up probes' lines are in the log before the count begins.
    const auto count = [this](const std::string& what) {
        const std::string log = daemon().Log();
        std::size_t n = 0;
        for (auto at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    };
    for (const auto end = Clock::now() + 3s; count(" disconnected") < count(" connected") && Clock::now() < end;)
        std::this_thread::sleep_for(5ms);
    const Bytes unanswered = Wire(kSupplyVoltage, {});
    const std::string read_only = daemon().read_only_socket();
    std::vector<std::unique_ptr<Peer>> hostile;
    std::size_t log_lines_before = 0;
    const auto cpu_before = CpuTime(daemon().pid());
    const auto [root, second] = CallBeside([&](Clock::time_point from, Clock::time_point end) {
        log_lines_before = static_cast<std::size_t>(std::ranges::count(daemon().Log(), '\n'));
        for (int user = 0; user < c.users; ++user) {
            hostile.push_back(std::make_unique<Peer>(user == 0 ? kNobody : kThirdUser, kNoGroup, [&] {
                switch (c.hostility) {
                case Hostility::kHoldingPlaces:
                    return HoldPlacesAsking(read_only, 16, unanswered, from, end);
                case Hostility::kConnectingAskingClosing:
                    return ConnectAskClose(read_only, unanswered, from, end);
                case Hostility::kCountersFlood:
                    return FloodCounters(read_only, from, end);
                case Hostility::kConnectionFlood:
                    return FloodConnections(read_only, from, end);
                }
                return std::string();
            }));
        }
    });
    std::vector<std::string> results;
    for (auto& peer : hostile) results.push_back(peer->Finish());
    for (const auto& result : results) std::cout << "figures: hostile user: " << result << '\n';
    std::cout << "figures: the daemon's CPU over the run: " << (CpuTime(daemon().pid()) - cpu_before).count()
              << " ms\n";
    ExpectServed(root, "root", c.users);
    ExpectServed(second, "the second user", c.users);
    EXPECT_LE(BoardSaw(kUnansweredExport), kUnansweredPerUserInAMinute * static_cast<std::size_t>(c.users))
        << "the hostile users' unanswered requests held the line past their share";
    const std::string log = daemon().Log();
    const auto log_lines = static_cast<std::size_t>(std::ranges::count(log, '\n')) - log_lines_before;
    std::cout << "figures: the daemon's log lines over the run: " << log_lines << '\n';
    EXPECT_LE(log_lines, c.most_log_lines + kOthersLogLines) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    if (c.hostility == Hostility::kCountersFlood) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kLoaded).count();
        EXPECT_LE(std::stol(results.at(0)), 1000 / daemon::kCountersEvery.count() * seconds + 1)
            << "the counters came more often than their pace";
    }
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileUserTest, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A member of the control socket's group holds every place it can there: a quarter of
// them. Root still connects and is served.
TEST_F(LineSharingTest, AControlGroupMemberHoldingEveryPlaceItCanLeavesRootItsPlace) {
    StartDaemon({"--group", "nogroup"});
    const std::string control = daemon().socket();
    const auto until = Clock::now() + 3s;
    Peer member(kSecondUser, kNoGroup, [&] {
        std::vector<std::unique_ptr<RawClient>> held;
        for (int i = 0; i < 64; ++i) {
            auto client = std::make_unique<RawClient>(control);
            if (client->NextMessage(1s) == relay::Type::kWelcome) held.push_back(std::move(client));
        }
        std::this_thread::sleep_until(until);
        return std::to_string(held.size());
    });
    std::this_thread::sleep_until(until - 1s);
    RawClient root(control);
    ASSERT_EQ(root.NextMessage(3s), relay::Type::kWelcome) << daemon().Log();
    EXPECT_TRUE(AskAndHear(root));
    const std::string held = member.Finish();
    EXPECT_EQ(held, "16") << "the member's places, of 64";
}

// A port that takes nothing (a pseudo-terminal nobody reads, its buffer full): the loop
// goes on greeting programs and telling systemd's watchdog it is alive, and the request
// that cannot be written ends with the line let go. The port then opens no more (the
// device gone, a plain file in its place): the log says why, and so does morvane.
TEST(StalledPortTest, TheLoopGoesOnAndTheReasonReachesMorvane) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_TRUE(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const std::string scratch = ::testing::TempDir() + "stalled-port-" + std::to_string(::getpid());
    std::filesystem::create_directories(scratch);
    const std::string port = scratch + "/port";
    std::filesystem::create_symlink(::ptsname(master), port);
    const std::string notify_path = scratch + "/notify";
    const int notify = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    notify_path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(notify, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Opened before the daemon takes the port for itself, to fill it once the daemon has.
    const int filler = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    DaemonProcess daemon(MORVANED, port, {}, {.environment = {"NOTIFY_SOCKET=" + notify_path, "WATCHDOG_USEC=100000"}});
    ASSERT_TRUE(daemon.running());
    for (const auto end = Clock::now() + 5s; daemon.Log().find("serving ") == std::string::npos;) {
        ASSERT_LT(Clock::now(), end) << daemon.Log();
        std::this_thread::sleep_for(5ms);
    }
    termios raw{};
    ASSERT_EQ(::tcgetattr(filler, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(filler, TCSANOW, &raw), 0);
    const std::vector<uint8_t> block(4096, 0x55);
    // The kernel moves what waits into the reading side's buffer a moment later, which
    // makes room again: filled until a round a while after the last takes nothing.
    for (bool took = true; took;) {
        took = false;
        for (std::size_t size = block.size(); size > 0; size /= 2) {
            for (int i = 0; i < 100000 && ::write(filler, block.data(), size) > 0; ++i) took = true;
            ASSERT_EQ(errno, EAGAIN) << "the port never filled";
        }
        std::this_thread::sleep_for(50ms);
    }

    RawClient asker(daemon.socket());
    ASSERT_EQ(asker.NextMessage(3s), relay::Type::kWelcome);
    ASSERT_TRUE(asker.AskVersion());
    // While the request waits for room: new programs are greeted, the watchdog hears.
    std::vector<Clock::time_point> pings;
    std::chrono::milliseconds slowest_greeting{0};
    const auto watch_until = Clock::now() + 800ms;
    while (Clock::now() < watch_until) {
        const auto start = Clock::now();
        RawClient program(daemon.socket());
        EXPECT_EQ(program.NextMessage(1s), relay::Type::kWelcome);
        slowest_greeting =
            std::max(slowest_greeting, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
        for (pollfd p{notify, POLLIN, 0}; ::poll(&p, 1, 20) > 0;) {
            char text[256];
            const ssize_t n = ::recv(notify, text, sizeof text, 0);
            if (n > 0 && std::string(text, static_cast<std::size_t>(n)) == "WATCHDOG=1") pings.push_back(Clock::now());
        }
    }
    EXPECT_LE(slowest_greeting, 100ms);
    ASSERT_GE(pings.size(), 8u) << "in 800 ms, at 50 ms intervals";
    for (std::size_t i = 1; i < pings.size(); ++i) EXPECT_LE(pings[i] - pings[i - 1], 100ms) << i;

    // The port is given up, and what stands in its place is no serial port.
    std::filesystem::remove(port);
    std::ofstream(port) << "not a serial port\n";
    EXPECT_TRUE(asker.ClosedWithin(3s)) << "the request that could not be written kept the line";
    for (const auto end = Clock::now() + 3s; daemon.Log().find("cannot open " + port) == std::string::npos;) {
        ASSERT_LT(Clock::now(), end) << daemon.Log();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_NE(daemon.Log().find("cannot open " + port + ": Inappropriate ioctl for device"), std::string::npos)
        << daemon.Log();
    EXPECT_NE(daemon.Log().find("could not be written in its time"), std::string::npos) << daemon.Log();
    // Asked up to three times: under the sanitizers on a loaded machine, about one run in
    // seven has the tool's first greeting from this daemon unreadable (EPROTO); the reason
    // must then come with the next.
    const std::string reason =
        "the daemon at " + daemon.socket() + " cannot open " + port + ": Inappropriate ioctl for device";
    std::string said;
    for (int attempt = 0; attempt < 3 && said.find(reason) == std::string::npos; ++attempt)
        said = RunCommand("MORVANE_SOCKET=" + daemon.socket() + " " + MORVANE_CLI + " status 2>&1 >/dev/null");
    EXPECT_NE(said.find(reason), std::string::npos) << said;
    ::close(filler);
    ::close(master);
    ::close(notify);
    std::filesystem::remove_all(scratch);
}

}  // namespace
