// morvaned against programs that lie, die and flood it, with real processes and sockets
// in front of the simulated board: events reach everyone whatever a request claims; an
// answer reaches its asker alone, and never another program when its asker dies or the
// board answers late; a read-only socket passes only what the library's own queries could
// send, values included; a chaos
// of dying, silent and babbling programs costs the checking programs no wrong answer; the
// daemon neither spins nor floods its log when it runs out of descriptors, and no user
// can take every place on the read-only socket.
#include "daemon_fixture.h"
#include "event_recorder.h"

#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <sys/wait.h>

using namespace morvane;
using namespace morvane::test;

namespace {

inline constexpr Key kPortPower{kPoe, kQuery, 0x0C};

// Every PoE port draws its own number of watts, so that an answer for another port shows.
void GiveEachPortItsOwnWatts(sim::BoardSimulator& board) {
    board.Model([](sim::BoardModel& model) {
        for (uint8_t port = 1; port <= 8; ++port) model.poe.Attach(port, 4, static_cast<uint8_t>(10 + port));
    });
}
int32_t WattsOf(int32_t port) { return 10 + port; }

// The messages a program receives within `quiet`, until none has come for that long.
std::vector<RelayMessage> Drain(RawClient& client, std::chrono::milliseconds quiet) {
    std::vector<RelayMessage> all;
    while (auto message = client.Next(quiet)) all.push_back(std::move(*message));
    return all;
}

// The daemon's counters, read through the protocol.
std::optional<std::vector<relay::Counter>> Counters(const std::string& socket) {
    RawClient client(socket);
    if (client.NextMessage(3s) != relay::Type::kWelcome) return std::nullopt;
    if (!client.Write(relay::Message(relay::Type::kCountersRequest))) return std::nullopt;
    const auto message = client.NextOwn(3s);
    if (!message || message->type != relay::Type::kCounters) return std::nullopt;
    return relay::ParseCounters(message->body);
}
uint64_t CounterValue(const std::vector<relay::Counter>& counters, const std::string& name, const std::string& label) {
    for (const auto& counter : counters) {
        if (counter.name == name && counter.label == label) return counter.value;
    }
    ADD_FAILURE() << "no counter " << name << "{" << label << "}";
    return 0;
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}
// Waits (3 s at most) until the daemon's log shows `left` programs gone in all; with
// none given, until every program that connected has gone.
bool ProgramsGone(const DaemonProcess& daemon, std::optional<std::size_t> left = std::nullopt) {
    for (const auto end = Clock::now() + 3s; Clock::now() < end; std::this_thread::sleep_for(5ms)) {
        const std::string log = daemon.Log();
        if (Occurrences(log, " disconnected") >= left.value_or(Occurrences(log, " connected"))) return true;
    }
    return false;
}

std::size_t LineCount(const std::string& text) { return static_cast<std::size_t>(std::ranges::count(text, '\n')); }

}  // namespace

// A program once could claim the key event as the answer to its request by what it said
// of the request. Now the frame alone decides, and no request is answered by an event:
// requests that try are dropped or refused, and one honest request that waits on the line
// meanwhile changes nothing either.
TEST_F(DaemonTest, EventsReachEveryProgramWhateverARequestClaims) {
    const Bytes lying_header = {0x01, 0x0c, 0x00, 0xf4, 0x01, 0x00, 0x04, 0x00,
                                0x01, 0xf1, 0x00, 0x02, 0x01, 0xac, 0xf2};
    const Bytes event_as_request = relay::Message(relay::Type::kRequest, Wire(kKeyEvent, {}));
    for (const std::string& socket : {daemon().socket(), daemon().read_only_socket()}) {
        RawClient liar(socket);
        ASSERT_EQ(liar.NextMessage(3s), relay::Type::kWelcome);
        ASSERT_TRUE(liar.Write(lying_header));
        EXPECT_TRUE(liar.ClosedWithin(3s)) << socket;
    }
    RawClient asks_an_event(daemon().socket());
    RawClient asks_an_event_read_only(daemon().read_only_socket());
    for (RawClient* client : {&asks_an_event, &asks_an_event_read_only}) {
        ASSERT_EQ(client->NextMessage(3s), relay::Type::kWelcome);
        ASSERT_TRUE(client->Write(event_as_request));
    }
    EXPECT_TRUE(asks_an_event.ClosedWithin(3s));
    EXPECT_EQ(asks_an_event_read_only.NextMessage(3s), relay::Type::kRefused);

    g_seen.Clear();
    RegisterKeyCallBackFunction(CountKey);
    RegisterSystemAlarmCallBackFunction(RecordAlarm);
    ExBat_RegisterBatteryCallBackFunction(RecordBattery);
    ASSERT_EQ(ConnectPort(daemon().socket().c_str()), RC_SUCCESS);
    RawClient waiting(daemon().socket());
    RawClient watcher(daemon().read_only_socket());
    ASSERT_EQ(waiting.NextMessage(3s), relay::Type::kWelcome);
    ASSERT_EQ(watcher.NextMessage(3s), relay::Type::kWelcome);
    board().SetFault("GetMCUVersion", {sim::FaultKind::kNoReply}, 1);
    const std::size_t seen = board().requests().Entries().size();
    ASSERT_TRUE(waiting.AskVersion());
    ASSERT_TRUE(BoardSaw(seen + 1));
    ASSERT_TRUE(board().SendKey());
    ASSERT_TRUE(board().SendSystemAlarm(0x02));
    ASSERT_TRUE(board().SendBatteryEvent(0x05));

    const std::vector<Key> events = {kKeyEvent, kAlarmEvent, kTunnel};
    for (RawClient* client : {&waiting, &watcher, &asks_an_event_read_only}) {
        std::vector<Key> got;
        while (got.size() < events.size()) {
            const auto message = client->Next(3s);
            if (!message) break;
            if (message->type != relay::Type::kFrame) continue;
            const auto frame = FrameOf(*message);
            ASSERT_TRUE(frame);
            got.push_back(frame->key);
        }
        EXPECT_EQ(got, events);
    }
    EXPECT_TRUE(
        g_seen.WaitUntil([](EventRecord& r) { return r.keys == 1 && r.alarms.size() == 1 && r.battery.size() == 1; }));
    EXPECT_EQ(waiting.NextOwn(3s)->type, relay::Type::kNoAnswer);
    RegisterKeyCallBackFunction(nullptr);
    RegisterSystemAlarmCallBackFunction(nullptr);
    ExBat_RegisterBatteryCallBackFunction(nullptr);
}

// Program A asks; program B, connected and idle, receives nothing of A's answer, and A
// receives it once: for the MCU and for the battery module through its tunnel.
TEST_F(DaemonTest, AnAnswerReachesItsAskerAloneAndOnce) {
    const Bytes module_version = Wire(kTunnel, TunnelRequest(Inner(kModule, kQuery, 0x01, {})));
    for (const Bytes& request : {Wire(kMcuVersion, {}), module_version}) {
        RawClient asker(daemon().socket());
        RawClient idle(daemon().socket());
        ASSERT_EQ(asker.NextMessage(3s), relay::Type::kWelcome);
        ASSERT_EQ(idle.NextMessage(3s), relay::Type::kWelcome);
        ASSERT_TRUE(asker.Ask(request));
        const auto answers = Drain(asker, 300ms);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].type, relay::Type::kAnswer);
        EXPECT_EQ(FrameOf(answers[0])->key.target, request[1]);
        EXPECT_TRUE(Drain(idle, 300ms).empty()) << "the idle program received some of the answer";
    }
}

// Program A asks for one thing and leaves mid-call (it dies, or just closes); program B
// asks the same command for something else at that moment. B gets its own answer, every
// time: A's answer is still coming when A leaves, and it must not be taken for B's.
TEST_F(DaemonTest, AProgramThatLeavesMidCallNeverGivesAnotherItsAnswer) {
    GiveEachPortItsOwnWatts(board());
    ASSERT_EQ(ConnectPort(daemon().socket().c_str()), RC_SUCCESS);
    struct Case {
        const char* what;
        const char* fault_on;
        Bytes leaver_asks;
        std::function<int32_t(int32_t&)> call;
        int32_t expected;
    };
    const Case cases[] = {
        {"PoE port 4 after port 1", "GetPortPowerConsumption", Wire(kPortPower, {0x01}),
         [](int32_t& out) { return GetPortPowerConsumption(4, &out); }, WattsOf(4)},
        {"battery threshold after capacity", "ExBat_GetSmartBatteryCapacity",
         Wire(kTunnel, TunnelRequest(Inner(kBattery, kQuery, 0x05, {}))),
         [](int32_t& out) {
             int32_t second = 0;
             return ExBat_GetThresholdSetting(&out, &second);
         },
         0},
    };
    int32_t threshold = 0, second_threshold = 0;
    ASSERT_EQ(ExBat_GetThresholdSetting(&threshold, &second_threshold), RC_SUCCESS);
    constexpr int kRounds = 1000;
    for (const Case& c : cases) {
        const int32_t expected = c.expected != 0 ? c.expected : threshold;
        int wrong = 0;
        for (int round = 0; round < kRounds; ++round) {
            board().SetFault(c.fault_on, {sim::FaultKind::kDelay, 5}, 1);
            const std::size_t seen = board().requests().Entries().size();
            RawClient leaver(daemon().socket());
            ASSERT_EQ(leaver.NextMessage(3s), relay::Type::kWelcome);
            ASSERT_TRUE(leaver.Ask(c.leaver_asks));
            ASSERT_TRUE(BoardSaw(seen + 1));
            int32_t value = -1;
            int32_t result = RC_FAILED;
            std::thread other([&] { result = c.call(value); });
            leaver.Close();
            other.join();
            if (result != RC_SUCCESS || value != expected) {
                ++wrong;
                ADD_FAILURE() << c.what << ", round " << round << ": " << result << ", " << value;
            }
            if (wrong > 3) break;
        }
        std::cout << c.what << ": " << wrong << " wrong of " << kRounds << std::endl;
    }
}

// The board answers GetPortPowerConsumption(1) after its asker stopped waiting; the next
// program asks for port 4 right then, and the board takes its time over that too. The
// line settles before that request goes out, so the late answer reaches everyone as a
// frame that answers nothing, and nobody as an answer.
TEST_F(DaemonTest, ALateAnswerIsNobodysAnswer) {
    GiveEachPortItsOwnWatts(board());
    RawClient first(daemon().socket());
    RawClient second(daemon().socket());
    ASSERT_EQ(first.NextMessage(3s), relay::Type::kWelcome);
    ASSERT_EQ(second.NextMessage(3s), relay::Type::kWelcome);
    board().SetFault("GetPortPowerConsumption", {sim::FaultKind::kDelay, 1150}, 1);
    ASSERT_TRUE(first.Ask(Wire(kPortPower, {0x01})));
    EXPECT_EQ(first.NextOwn(3s)->type, relay::Type::kNoAnswer);
    board().SetFault("GetPortPowerConsumption", {sim::FaultKind::kDelay, 300}, 1);
    ASSERT_TRUE(second.Ask(Wire(kPortPower, {0x04})));
    const auto answer = second.NextOwn(3s);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->type, relay::Type::kAnswer);
    EXPECT_EQ(FrameOf(*answer)->payload, Bytes{static_cast<uint8_t>(WattsOf(4))});
}

// Frames a read-only socket refuses, each shaped like a query in some way; none reaches
// the line, and the connection stays usable.
TEST_F(DaemonTest, ReadOnlySocketRefusesWhatNoQueryExportSends) {
    const std::vector<std::pair<const char*, Bytes>> refused = {
        {"query kind, SetWatchdogTimer's command", Wire({kMcu, kQuery, 0x1D}, {30})},
        {"query kind, SetLoadDefault's command", Wire({kMcu, kQuery, 0x08}, {})},
        {"query kind, SetRTCTimer's command", Wire({kMcu, kQuery, 0x09}, {1, 2, 3})},
        {"query kind, SetFlashUpdate's command", Wire({kMcu, kQuery, 0x20}, {0x01})},
        {"query kind, SetWatchdogControl's payload", Wire({kMcu, kQuery, 0x1C}, {0x80})},
        {"query kind, SetAlarmTimer's payload", Wire({kMcu, kQuery, 0x13}, {1, 2, 3})},
        {"query kind, SetSIMCardSelect's payload", Wire({kMcu, kQuery, 0x2D}, {0, 1})},
        {"GetMCUVersion with a payload", Wire(kMcuVersion, {0x00})},
        {"GetSIMCardStatus without its module", Wire({kMcu, kQuery, 0x2D}, {})},
        {"GetGsensorData short of its count", Wire(kGsensorRead, {0x00})},
        {"GetPortPowerConsumption without its port", Wire(kPortPower, {})},
        {"GetPortPowerConsumption of port 0", Wire(kPortPower, {0x00})},
        {"GetPortPowerConsumption of port 9", Wire(kPortPower, {0x09})},
        {"GetSIMCardStatus of module 2", Wire({kMcu, kQuery, 0x2D}, {0x02})},
        {"GetGsensorData past the last register", Wire(kGsensorRead, {58, 1})},
        {"GetGsensorData of no register", Wire(kGsensorRead, {0, 0})},
        {"GetGsensorData of more than one read takes", Wire(kGsensorRead, {0, 128})},
        {"an unknown MCU query", Wire({kMcu, kQuery, 0x7F}, {})},
        {"an unknown PoE query", Wire({kPoe, kQuery, 0x01}, {})},
        {"a query of an unknown target", Wire({0x42, kQuery, 0x01}, {})},
        {"a control", Wire({kMcu, kControl, 0x1D}, {30})},
        {"a PoE control", Wire({kPoe, kControl, 0x0C}, {1})},
        {"an event", Wire(kKeyEvent, {kSleepKey})},
        {"a battery-module write", Wire(kTunnel, TunnelRequest(Inner(kModule, kControl, 0x21, {0x03})))},
        {"a smart-battery write", Wire(kTunnel, TunnelRequest(Inner(kBattery, kControl, 0x0B, {0x02})))},
        {"an inner query with a payload", Wire(kTunnel, TunnelRequest(Inner(kModule, kQuery, 0x01, {0x00})))},
        {"an unknown inner query", Wire(kTunnel, TunnelRequest(Inner(kModule, kQuery, 0x55, {})))},
        {"an inner frame with a bad CRC", [] {
             Bytes inner = Inner(kModule, kQuery, 0x01, {});
             inner[4] ^= 0x01;
             return Wire(kTunnel, TunnelRequest(inner));
         }()},
        {"a tunnel length field that lies", Wire(kTunnel, TunnelRequest(Inner(kModule, kQuery, 0x01, {}), 1))},
        {"a tunnel with another command", Wire({0x80, 0x06, 0x02}, TunnelRequest(Inner(kModule, kQuery, 0x01, {})))},
        {"two inner frames", Wire(kTunnel, TunnelRequest(Concat({Inner(kModule, kQuery, 0x01, {}),
                                                                  Inner(kModule, kControl, 0x21, {0x03})})))},
    };
    RawClient client(daemon().read_only_socket());
    ASSERT_EQ(client.NextMessage(3s), relay::Type::kWelcome);
    const std::size_t before = board().requests().Entries().size();
    for (const auto& [what, frame] : refused) {
        ASSERT_TRUE(client.Ask(frame));
        const auto verdict = client.NextOwn(3s);
        EXPECT_TRUE(verdict && verdict->type == relay::Type::kRefused) << what;
    }
    EXPECT_EQ(board().requests().Entries().size(), before) << "a refused frame reached the board";
    // The edges of what the exports send pass.
    for (const Bytes& frame :
         {Wire(kMcuVersion, {}), Wire(kPortPower, {0x01}), Wire(kPortPower, {0x08}), Wire(kGsensorRead, {57, 1}),
          Wire(kGsensorRead, {0, 127}), Wire({kMcu, kQuery, 0x2D}, {0x01})}) {
        ASSERT_TRUE(client.Ask(frame));
        const auto verdict = client.NextOwn(3s);
        EXPECT_TRUE(verdict && verdict->type == relay::Type::kAnswer) << ::testing::PrintToString(frame);
    }
    const auto counters = Counters(daemon().socket());
    ASSERT_TRUE(counters);
    EXPECT_EQ(CounterValue(*counters, "requests", "outcome=refused"), refused.size());
}

// Beside two programs that check every answer against the board's state (the library,
// and one that speaks the protocol itself), programs that die mid-call, programs that
// never read and programs that send random bytes. No checked answer is wrong, and no
// disconnect of a dying program is logged as a failed socket. A call that gets no answer
// in time (a board starved of the CPU on a loaded machine) is counted apart: the
// promise is that an answer reaches only its asker, and a misrouted answer shows as a
// wrong one.
TEST_F(DaemonTest, ChaosCostsTheCheckingProgramsNoWrongAnswer) {
    GiveEachPortItsOwnWatts(board());
    board().SetFault("all", {sim::FaultKind::kDelay, 2});  // so that many die while their answer is due
    ASSERT_EQ(ConnectPort(daemon().socket().c_str()), RC_SUCCESS);
    std::atomic<bool> running{true};
    std::atomic<int> checked{0}, wrong{0}, unanswered{0};
    const auto check = [&](bool ok, const std::string& what) {
        ++checked;
        if (!ok && ++wrong <= 5) ADD_FAILURE() << what;
    };
    std::thread library_checker([&] {
        for (int32_t port = 1; running; port = port % 8 + 1) {
            int32_t watts = -1;
            const int32_t result = GetPortPowerConsumption(port, &watts);
            if (result == RC_TIMEOUT) {
                ++unanswered;
                continue;
            }
            check(
                result == RC_SUCCESS && watts == WattsOf(port),
                "library: port " + std::to_string(port) + ": " + std::to_string(result) + ", " + std::to_string(watts));
        }
    });
    std::thread raw_checker([&] {
        RawClient client(daemon().read_only_socket());
        if (client.NextMessage(3s) != relay::Type::kWelcome) return check(false, "raw checker: no welcome");
        for (uint8_t port = 8; running; port = port == 1 ? 8 : port - 1) {
            if (!client.Ask(Wire(kPortPower, {port}))) return check(false, "raw checker: the daemon went away");
            const auto answer = client.NextOwn(3s);
            if (answer && answer->type == relay::Type::kNoAnswer) {
                ++unanswered;
                continue;
            }
            check(answer && answer->type == relay::Type::kAnswer &&
                      FrameOf(*answer)->payload == Bytes{static_cast<uint8_t>(WattsOf(port))},
                  "raw checker: port " + std::to_string(port));
        }
    });
    std::vector<std::thread> chaos;
    for (int kind = 0; kind < 3; ++kind) {
        chaos.emplace_back([&, kind] {
            std::mt19937 random(static_cast<unsigned>(kind) + 7);
            std::vector<std::unique_ptr<RawClient>> never_reading;
            while (running) {
                auto client = std::make_unique<RawClient>(daemon().socket());
                const auto port = static_cast<uint8_t>(random() % 8 + 1);
                if (kind == 0) {  // dies mid-call
                    (void)client->Ask(Wire(kPortPower, {port}));
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
                } else if (kind == 1) {  // asks, then never reads; a few stay connected
                    (void)client->Ask(Wire(kPortPower, {port}));
                    if (never_reading.size() < 8) never_reading.push_back(std::move(client));
                    std::this_thread::sleep_for(5ms);
                } else {  // babbles
                    Bytes noise(random() % 64 + 1);
                    for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
                    (void)client->Write(noise);
                    std::this_thread::sleep_for(1ms);
                }
            }
        });
    }
    std::this_thread::sleep_for(5s);
    running = false;
    library_checker.join();
    raw_checker.join();
    for (std::thread& thread : chaos) thread.join();
    std::cout << checked << " answers checked, " << wrong << " wrong; " << unanswered << " calls unanswered in time"
              << std::endl;
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(checked, 0);
    EXPECT_GT(checked, 100);
    EXPECT_EQ(daemon().Log().find("socket failed"), std::string::npos) << daemon().Log();
    EXPECT_TRUE(daemon().running());
}

// Out of descriptors with more programs knocking than it can take, the daemon neither
// spins nor floods its log; those connected are served, and new ones are again once
// others leave.
TEST_F(DaemonTest, OutOfDescriptorsTheDaemonWaitsQuietly) {
    StartDaemon({}, {.open_files = 64, .environment = {}});
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 80; ++i) clients.push_back(std::make_unique<RawClient>(daemon().socket()));
    std::this_thread::sleep_for(200ms);
    const std::size_t log_lines = LineCount(daemon().Log());
    const auto cpu_before = CpuTime(daemon().pid());
    std::this_thread::sleep_for(2s);
    const auto cpu = CpuTime(daemon().pid()) - cpu_before;
    std::cout << "CPU over 2 s with 80 programs knocking: " << cpu.count() << " ms; log lines: " << log_lines
              << std::endl;
    EXPECT_LT(cpu, 500ms) << "the daemon spins";
    EXPECT_LT(log_lines, 70u) << daemon().Log();
    EXPECT_EQ(LineCount(daemon().Log()), log_lines) << "the log grew while nothing happened";
    ASSERT_EQ(clients.front()->NextMessage(3s), relay::Type::kWelcome);
    ASSERT_TRUE(clients.front()->AskVersion());
    EXPECT_EQ(clients.front()->NextOwn(3s)->type, relay::Type::kAnswer);
    // The last ones wait in the queue of connections until places free up.
    clients.erase(clients.begin(), clients.begin() + 40);
    EXPECT_EQ(clients.back()->NextMessage(5s), relay::Type::kWelcome);
    ASSERT_TRUE(clients.back()->AskVersion());
    EXPECT_EQ(clients.back()->NextOwn(3s)->type, relay::Type::kAnswer);
}

// A socket holds --max-clients programs; past that a new one is closed at once and the
// daemon says so once. On the read-only socket one user holds a quarter of the places at
// most, so another user still gets in.
TEST_F(DaemonTest, PlacesPerSocketAndPerUser) {
    StartDaemon({"--max-clients", "8"});
    ASSERT_TRUE(ProgramsGone(daemon()));  // the start-up probe's connections
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<RawClient>(daemon().socket()));
        ASSERT_EQ(clients.back()->NextMessage(3s), relay::Type::kWelcome) << i;
    }
    for (int i = 0; i < 3; ++i) {
        RawClient turned_away(daemon().socket());
        EXPECT_TRUE(turned_away.ClosedWithin(3s));
    }
    const std::size_t gone = Occurrences(daemon().Log(), " disconnected");
    clients.pop_back();
    ASSERT_TRUE(ProgramsGone(daemon(), gone + 1));  // its place is free
    clients.push_back(std::make_unique<RawClient>(daemon().socket()));
    EXPECT_EQ(clients.back()->NextMessage(3s), relay::Type::kWelcome) << "a freed place is taken again";
    const std::string log = daemon().Log();
    EXPECT_EQ(log.find("all its 8 places taken"), log.rfind("all its 8 places taken")) << log;
    EXPECT_NE(log.find("all its 8 places taken"), std::string::npos) << log;

    std::vector<std::unique_ptr<RawClient>> watchers;
    for (int i = 0; i < 2; ++i) {
        watchers.push_back(std::make_unique<RawClient>(daemon().read_only_socket()));
        ASSERT_EQ(watchers.back()->NextMessage(3s), relay::Type::kWelcome) << i;
    }
    RawClient third(daemon().read_only_socket());
    EXPECT_TRUE(third.ClosedWithin(3s)) << "one user took more than a quarter of the places";
    const pid_t other_user = ::fork();
    if (other_user == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        RawClient client(daemon().read_only_socket());
        ::_exit(client.NextMessage(3s) == relay::Type::kWelcome ? 0 : 1);
    }
    int status = 0;
    ::waitpid(other_user, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another user was turned away: " << status;
    clients.clear();
    watchers.clear();
    ASSERT_TRUE(ProgramsGone(daemon()));
    const auto counters = Counters(daemon().socket());
    ASSERT_TRUE(counters);
    EXPECT_GE(CounterValue(*counters, "programs_turned_away", "reason=socket_full"), 3u);
    EXPECT_EQ(CounterValue(*counters, "programs_turned_away", "reason=user_full"), 1u);
}
