// What the tool says and returns when things go wrong: a silent board, a query that gets
// no answer or a broken one, a line that goes away, a refusing board, a reply of the
// wrong length, a missing battery module, each way a port can fail to open, and bad
// arguments, which are refused before anything is sent.
#include "Morvane.h"
#include "cli_fixture.h"
#include "daemon_process.h"
#include "private_directory.h"
#include "relay_messages.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace morvane::test;
using namespace morvane::sim;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

using FailuresTest = CliTest;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The search moves on by one character after a hit, so overlapping hits count too: "aa" is found
// twice in "aaa". The tests pass fixed message parts, where this makes no difference. `part` must
// not be empty, since an empty string is found at every position.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Every member of a JSON document, at any depth, is null or an empty container.
bool AllNull(const json& value) {
    // A scalar such as false or 0 gives false, so a reading that was made up instead of left null
    // is caught. An empty object or array gives true, because all_of holds for an empty range; a
    // caller that needs the members to be there must check the size as well.
    if (value.is_null()) return true;
    if (!value.is_structured()) return false;
    return std::all_of(value.begin(), value.end(), [](const json& member) { return AllNull(member); });
}

// Only the beginning of the message, for use with Contains and Count; what follows it on the line
// is not compared.
const std::string kLineGone = "morvane: the line to the board is gone";

// The fault covers every call, so the report meets one time-out after another. The test pins three
// things: the report gives up after the third, it still prints every line with "?" for what is
// unknown, and the exit status is 1, not the 3 of a lost line.
TEST_F(FailuresTest, ASilentBoardStopsAReportAfterThreeUnansweredQueriesAndKeepsEveryKey) {
    board.SetFault("all", {FaultKind::kNoReply});
    const Finished text = Run({"status"});
    EXPECT_EQ(text.exit_code, 1);
    // The colons on both sides restrict the count to the messages of single queries, "morvane:
    // <call>: RC_TIMEOUT: <text>". The closing line about 3 queries in a row has no such part and
    // is checked on its own below.
    EXPECT_EQ(Count(text.err, ": RC_TIMEOUT: "), 3u) << text.err;
    EXPECT_TRUE(Contains(text.err, "morvane: the board gave no answer to 3 queries in a row; the rest is not read"))
        << text.err;
    EXPECT_EQ(TextOf(text.out, "Library"), "1.0");  // read before the board
    EXPECT_EQ(TextOf(text.out, "MCU firmware"), "?");
    EXPECT_EQ(TextOf(text.out, "Total output"), "?");
    // Three waits, not one for every query of the report.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"GetMCUVersion", "GetHWVersion", "GetDTPVersion"}));

    // The JSON has every member all the same, null where nothing was read.
    const Finished as_json = Run({"status", "--json"});
    EXPECT_EQ(as_json.exit_code, 1);
    // The document is const, so [] does not add a null for a missing key, as it would on a
    // changeable one. A key looked up this way must therefore exist; contains() is the way to ask
    // when it may not.
    const json status = json::parse(as_json.out);
    EXPECT_EQ(status["versions"]["library"], "1.0");
    EXPECT_TRUE(status["poe"]["total_output_w"].is_null());
    EXPECT_TRUE(status["poe"]["ports"][7]["class_code"].is_null());
    EXPECT_TRUE(AllNull(status["radios"])) << status["radios"];
    // AllNull also accepts an empty object, so the size is what shows that all 11 radios kept
    // their keys.
    EXPECT_EQ(status["radios"].size(), 11u);
}

// The counterpart of the silent board: one failed query costs its own value and the exit status 0,
// nothing else. The same fault is met twice in each round, by the text and by the JSON report, so
// it has to stay in force until it is cleared.
TEST_F(FailuresTest, OneQueryWithoutAnAnswerOrWithABrokenOneLeavesAFullStatus) {
    const std::pair<std::string, FaultKind> faults[] = {
        {"GetGPSStatus", FaultKind::kNoReply},
        {"GetGPSStatus", FaultKind::kBadCrc},
        {"GetGPSStatus", FaultKind::kWrongLength},
    };
    for (const auto& [call, kind] : faults) {
        SCOPED_TRACE(static_cast<int>(kind));
        // The board lives through all rounds. Clearing first leaves each round with just its own
        // fault.
        board.faults().ClearAll();
        board.SetFault(call, {kind});
        const Finished text = Run({"status"});
        EXPECT_EQ(text.exit_code, 1);
        EXPECT_TRUE(Contains(text.err, "morvane: GetGPSStatus: ")) << text.err;
        // Exactly one message means that no other query failed and that the report was not cut
        // short with the "3 queries in a row" line.
        EXPECT_EQ(Count(text.err, "morvane: "), 1u) << text.err;
        EXPECT_EQ(TextOf(text.out, "GPS"), "?");
        // Values from other parts of the report: a radio beside the failed one, the battery and
        // the last PoE port. Had the report stopped at the GPS query, or shown the whole group as
        // unread, some of them would be "?".
        EXPECT_EQ(TextOf(text.out, "Bluetooth"), "on");
        EXPECT_EQ(TextOf(text.out, "Capacity"), "87 %");
        EXPECT_EQ(TextOf(text.out, "Port 8"), "power off, 0 W, Open Circuit, Unknown");

        const Finished as_json = Run({"status", "--json"});
        EXPECT_EQ(as_json.exit_code, 1);
        const json status = json::parse(as_json.out);
        EXPECT_TRUE(status["radios"]["gps"].is_null());
        EXPECT_EQ(status["radios"]["bluetooth"], true);
        EXPECT_EQ(status["poe"]["total_output_w"], 30);
        EXPECT_EQ(status["battery"]["state"], "Charge Now");
    }
}

// The line goes away during a call (the simulator hangs up, as a cable pulled out): every
// command ends with status 3 and says so, also when the call that saw it was the last.
TEST_F(FailuresTest, ALostLineEndsEveryCommandWithStatusThree) {
    // Each case pairs a command with the call during which the line drops. The calls lie at
    // different places: in the middle of a report, at its end, in the read that comes before a
    // group setting (wwan set asks GetWWANStatus first) and in a plain setting.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"status"}, "GetWWANStatus"},
        {{"status", "--json"}, "GetIgnitionStatus"},
        {{"info"}, "GetHWVersion"},
        {{"poe"}, "GetAllPortLinkStatus"},  // the report's last query
        {{"wwan", "set", "1", "off"}, "GetWWANStatus"},
        {{"watchdog", "set", "--timeout", "30"}, "SetWatchdogTimer"},
        {{"gsensor", "read", "45"}, "GetGsensorData"},
    };
    for (const auto& [args, call] : cases) {
        SCOPED_TRACE(args.front() + " " + call);
        board.faults().ClearAll();
        board.SetFault(call, {FaultKind::kHangUp});
        const Finished finished = Run(args);
        EXPECT_EQ(finished.exit_code, 3) << finished.err;
        EXPECT_TRUE(Contains(finished.err, kLineGone)) << finished.err;
        // Once only: a report with many queries left must not repeat the message for each of them.
        EXPECT_EQ(Count(finished.err, kLineGone), 1u) << finished.err;
        // The hang-up outlasts the command, so the board is plugged in again before the next
        // round. Otherwise the next command would fail while connecting and never reach the call
        // that its case is about.
        board.Replug();
    }
}

// The board stays on the line and merely does not reply, which is the difference between status 1
// here and status 3 after a hang-up. Comparing the whole of standard error also proves that no
// message about a lost line was added.
TEST_F(FailuresTest, ASettingWithoutAnAnswerIsTheBoardsFailureNotALostLine) {
    board.SetFault("SetWatchdogTimer", {FaultKind::kNoReply});
    const Finished finished = Run({"watchdog", "set", "--timeout", "30"});
    EXPECT_EQ(finished.exit_code, 1);
    EXPECT_EQ(finished.err, std::string("morvane: SetWatchdogTimer: RC_TIMEOUT: ") + GetResultText(RC_TIMEOUT) + "\n");
}

// The second member of the fault, 2, is the status the board answers with; it has to come back in
// the message together with the library's text for it. A status from the board is shown as a
// number, while the library's own results are shown by name, as RC_FAILED below.
TEST_F(FailuresTest, ARefusedSettingNamesTheBoardsStatusAndStopsThere) {
    board.SetFault("all", {FaultKind::kRefuse, 2});
    const Finished finished = Run({"watchdog", "set", "--enable", "--timeout", "90"});
    EXPECT_EQ(finished.exit_code, 1);
    EXPECT_EQ(finished.err, std::string("morvane: SetWatchdogTimer: status 2: ") + GetResultText(2) + "\n");
    // It stops there: the watchdog is not enabled with a time-out the board refused.
    EXPECT_EQ(Requests(), std::vector<std::string>{"SetWatchdogTimer"});

    // A group setting stops at its first failure, the read of the group.
    board.SetFault("GetWWANStatus", {FaultKind::kWrongLength});
    const Finished group = Run({"wwan", "set", "2", "on"});
    EXPECT_EQ(group.exit_code, 1);
    EXPECT_EQ(group.err, std::string("morvane: GetWWANStatus: RC_FAILED: ") + GetResultText(RC_FAILED) + "\n");
    // As the last request is the read, no SetWWANControl followed it. Writing a group whose other
    // members could not be read would risk changing them.
    EXPECT_EQ(Requests().back(), "GetWWANStatus");
}

// The same absence is judged in two ways. For status it is a normal state of the board: exit
// status 0, nothing on standard error and null in the JSON. For a command that asks for the
// battery alone it is a failure with status 1, though standard output still says that the module
// is not present.
TEST_F(FailuresTest, AMissingBatteryModuleIsNotPresentInTheStatusButFailsOnItsOwn) {
    board.Model([](BoardModel& m) { m.exbat.present = false; });
    const Finished text = Run({"status"});
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(TextOf(text.out, "Battery module"), "not present");
    EXPECT_EQ(TextOf(text.out, "Total output"), "30 W");
    const json status = json::parse(Run({"status", "--json"}).out);
    // The key is asked for first: the look-up on a const document needs it to exist, and a member
    // left out altogether would be a different result from one that is null.
    EXPECT_TRUE(status.contains("battery") && status["battery"].is_null());

    // The noun alone and the noun with "show" must behave alike, so both go through the same
    // checks.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"battery"}, {"battery", "show"}}) {
        const Finished alone = Run(args);
        EXPECT_EQ(alone.exit_code, 1);
        EXPECT_EQ(alone.out, "Battery module: not present\n");
        EXPECT_EQ(alone.err,
                  std::string("morvane: ExBat_GetBackupBatteryStatus: RC_FAILED: ") + GetResultText(RC_FAILED) + "\n");
    }
}

// Each way a port can fail to open gives its reason and what to do about it.
class ConnectionReasonsTest : public FailuresTest {
protected:
    // Prepares one file for each reason that a plain path can give: a regular file that is no
    // terminal, a file with mode 0660 that others may not open, and the directory itself, which
    // serves as a port name too.
    void SetUp() override {
        std::filesystem::create_directories(scratch);
        // Set explicitly, because the umask may have taken bits away when the directory was made.
        // A user outside the group needs search permission here to get as far as the file, so that
        // the refusal comes from the file's own mode.
        std::filesystem::permissions(scratch, std::filesystem::perms(0755));
        std::ofstream(plain_file) << "not a serial port\n";
        std::ofstream(dialout_file) << "";
        ::chmod(dialout_file.c_str(), 0660);
    }
    void TearDown() override { std::filesystem::remove_all(scratch); }

    // Declared before the two paths below, which are built from it: members are initialised in the
    // order of their declaration.
    const std::string scratch = morvane::test::PrivateTempDir() + "morvane-connection-reasons";
    const std::string plain_file = scratch + "/plain-file";
    const std::string dialout_file = scratch + "/dialout-port";
};

// A daemon of another protocol version: it greets every program with a version this
// library does not speak, then closes.
class OtherVersionDaemon {
public:
    // Binding and listening are done here and not in the thread, so a client can connect as soon
    // as the object exists; the connection waits in the queue until the thread accepts it. The
    // constructor does not throw when either step fails, so check listening() before relying on
    // the socket.
    explicit OtherVersionDaemon(const std::string& path) : listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // copy() writes no terminator. The structure starts zeroed and the last byte is left
        // alone, so the name stays terminated. A path too long for sun_path would be cut and name
        // another file, so keep the socket names short.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        listening_ = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(listener_, 4) == 0;
        greeter_ = std::thread([this] {
            using morvane::relay::Type;
            // The version sent is the library's own plus one, so it differs whatever the current
            // version is and needs no change when the protocol moves on. In braces the sum must be
            // a constant that fits a byte, or this does not compile.
            const uint8_t greeting[] = {static_cast<uint8_t>(Type::kWelcome), 2, 0,
                                        morvane::relay::kProtocolVersion + 1, 0};
            // One client after another is greeted and then closed by the loop's step expression. A
            // negative result from accept ends the loop, be it from the destructor's shutdown or
            // because the socket never came to listen.
            for (int program; (program = ::accept(listener_, nullptr, nullptr)) >= 0; ::close(program)) {
                (void)!::write(program, greeting, sizeof greeting);
            }
        });
    }
    ~OtherVersionDaemon() {
        ::shutdown(listener_, SHUT_RDWR);  // ends the accept
        // The thread must have ended before the descriptor is closed. Closed earlier, its number
        // could be given to another file while the thread still uses it in accept.
        greeter_.join();
        ::close(listener_);
    }
    bool listening() const { return listening_; }

private:
    int listener_;
    bool listening_ = false;
    std::thread greeter_;
};

// Each way the line can fail to open, port or daemon socket: every place tried is named
// with its reason, then the hint for the one that decides, and the status is 3.
TEST_F(ConnectionReasonsTest, EveryFailureToConnectNamesWhatWasTriedWhyAndWhatToDo) {
    // The machine running the tests must have this group, since the hints name it.
    const group* dialout = ::getgrnam("dialout");
    ASSERT_NE(dialout, nullptr);
    // Only root can give files to the group and start the tool as another user. Without root these
    // steps are left out, and the cases that need them are passed over in the loop.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(dialout_file.c_str(), 0, dialout->gr_gid), 0);
    }
    // Another morvane holds the board's port, listening for events.
    auto holder = std::make_unique<MorvaneProcess>(std::vector<std::string>{"events"}, board.port());
    // The holder's first request shows that it has the port open; without the wait the "busy" case
    // could run before that. It gives up after 500 times 10 ms, 5 seconds, without a failure of
    // its own.
    for (int i = 0; i < 500 && Requests().empty(); ++i) std::this_thread::sleep_for(10ms);
    // A socket that no daemon listens on any more.
    const std::string stale = scratch + "/stale.sock";
    // Binding creates the socket's file, and closing the descriptor does not remove it. A later
    // connect finds the file but no listener and gets ECONNREFUSED, as after a daemon that was
    // killed.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    stale.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    const std::string other_version = scratch + "/other-version.sock";
    const OtherVersionDaemon foreign(other_version);
    ASSERT_TRUE(foreign.listening());
    // A daemon whose port is not there; its socket open to the group dialout only.
    DaemonProcess portless(MORVANED, "/nonexistent/morvane-port");
    ASSERT_TRUE(portless.running());
    const std::string daemon = portless.socket();
    if (root) {
        ASSERT_EQ(::chown(daemon.c_str(), 0, dialout->gr_gid), 0);
    }
    // Mode 0660 shuts out a user who is neither the owner nor in the group, for the last case.
    // Root is not held back by it, so the same daemon also serves the case where it answers but
    // has no port.
    ASSERT_EQ(::chmod(daemon.c_str(), 0660), 0);

    const std::string missing = "/nonexistent/morvane-port";
    struct Case {
        std::string what;
        std::string socket;  // MORVANE_SOCKET, when set
        std::string port;    // MORVANE_PORT
        bool as_nobody;      // run as a user outside the group dialout (root only)
        std::vector<std::string> lines;
    };
    // When one place decides, the "Connect(...)" line names it with its reason. When both socket
    // and port were tried and failed, the heading is "nothing answered" and each place has its own
    // "tried" line. A daemon that answers settles the matter even without a port of its own: that
    // case names the board's real port as MORVANE_PORT, yet the message speaks of the daemon
    // alone.
    const Case cases[] = {
        {"missing port",
         "",
         missing,
         false,
         {"Connect(MORVANE_PORT=" + missing + "): RC_NOT_CONNECTED: No such file or directory (ENOENT)",
          "hint: no device " + missing + ": is the board (or its USB serial adapter) connected?"}},
        {"permission",
         "",
         dialout_file,
         true,
         {"Connect(MORVANE_PORT=" + dialout_file + "): RC_NOT_CONNECTED: Permission denied (EACCES)",
          "hint: " + dialout_file +
              " is open to the group dialout: add yourself to it (sudo adduser nobody dialout) and "
              "log in again"}},
        {"busy",
         "",
         board.port(),
         false,
         {"Connect(MORVANE_PORT=" + board.port() + "): RC_NOT_CONNECTED: Device or resource busy (EBUSY)",
          "hint: " + board.port() + " is held by PID " + std::to_string(holder->pid()) + " (morvane); stop it"}},
        {"not a tty",
         "",
         plain_file,
         false,
         {"Connect(MORVANE_PORT=" + plain_file + "): RC_NOT_CONNECTED: Inappropriate ioctl for device (ENOTTY)",
          "hint: " + plain_file + " is not a serial device; name the board's serial port"}},
        {"directory",
         "",
         scratch,
         false,
         {"Connect(MORVANE_PORT=" + scratch + "): RC_NOT_CONNECTED: Is a directory (EISDIR)",
          "hint: " + scratch + " is a directory; name the board's serial port"}},
        {"stale socket",
         stale,
         missing,
         false,
         {"Connect: RC_NOT_CONNECTED: nothing answered",
          "tried the daemon at MORVANE_SOCKET=" + stale + ": Connection refused (ECONNREFUSED)",
          "tried MORVANE_PORT=" + missing + ": No such file or directory (ENOENT)",
          "hint: no daemon listens at " + stale + " (a socket left behind): start it"}},
        {"daemon of another protocol version",
         other_version,
         missing,
         false,
         {"tried the daemon at MORVANE_SOCKET=" + other_version + ": Protocol error (EPROTO)",
          "hint: the daemon at " + other_version +
              " speaks another protocol version: install matching versions of "
              "libmorvane1 and morvaned"}},
        {"daemon without a port",
         daemon,
         board.port(),
         false,
         {"Connect(the daemon at MORVANE_SOCKET=" + daemon + "): RC_NOT_CONNECTED: No such device (ENODEV)",
          "hint: the daemon at " + daemon +
              " has no open port now: is the board (or its USB serial adapter) connected?"}},
        {"socket without permission",
         daemon,
         missing,
         true,
         {"Connect: RC_NOT_CONNECTED: nothing answered",
          "tried the daemon at MORVANE_SOCKET=" + daemon + ": Permission denied (EACCES)",
          "tried MORVANE_PORT=" + missing + ": No such file or directory (ENOENT)",
          "hint: " + daemon + " is open to the group dialout: add yourself to it (sudo adduser nobody dialout)",
          "hint: to read the board only, use the daemon's read-only socket, which every user may: "
          "MORVANE_SOCKET=/run/morvane/morvane-read-only.sock morvane status"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.as_nobody && !root) continue;  // only root can make a file of the group dialout
        // The tool takes the socket from the test's own environment. It is set or removed in every
        // round, or the socket of one case would still be tried in the next.
        if (c.socket.empty()) {
            ::unsetenv("MORVANE_SOCKET");
        } else {
            ::setenv("MORVANE_SOCKET", c.socket.c_str(), 1);
        }
        const Finished finished = c.as_nobody ? RunMorvaneUnprivileged({"info"}, c.port) : RunMorvane({"info"}, c.port);
        EXPECT_EQ(finished.exit_code, 3);
        EXPECT_EQ(finished.out, "");
        // Each expected line is looked for by itself, straight after "morvane: ". It may be just
        // the beginning of what is printed, and neither the order nor further output is checked.
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Contains(finished.err, "morvane: " + line)) << line << "\n" << finished.err;
    }
    ::unsetenv("MORVANE_SOCKET");

    // --port names one place only, and wins over MORVANE_PORT, before or after the command.
    const Finished named = RunMorvane({"--port", scratch, "info"}, board.port());
    EXPECT_TRUE(Contains(named.err, "morvane: ConnectPort(" + scratch + "): RC_NOT_CONNECTED: Is a directory (EISDIR)"))
        << named.err;
    // Ends the holder and so frees the port; the next command has to open it and would otherwise
    // get EBUSY. This time the option stands after the command, and the variable names a device
    // that does not exist, so success can only come from the option.
    holder.reset();
    const Finished chosen = RunMorvane({"info", "--port", board.port()}, missing);
    EXPECT_EQ(chosen.exit_code, 0) << chosen.err;
}

// A setting sent through the daemon's read-only socket is refused there, with a status
// of its own; readings work.
TEST_F(FailuresTest, TheReadOnlySocketRefusesASettingWithStatusFour) {
    // The daemon takes the board's port, and the commands get a port that does not exist. Whatever
    // they achieve has gone through the read-only socket.
    DaemonProcess daemon(MORVANED, board.port());
    ASSERT_TRUE(daemon.running());
    ::setenv("MORVANE_SOCKET", daemon.read_only_socket().c_str(), 1);
    const Finished reading = RunMorvane({"watchdog"}, "/nonexistent/morvane-port");
    const Finished setting = RunMorvane({"wwan", "set", "2", "on"}, "/nonexistent/morvane-port");
    ::unsetenv("MORVANE_SOCKET");
    EXPECT_EQ(reading.exit_code, 0) << reading.err;
    EXPECT_EQ(setting.exit_code, 4);
    EXPECT_EQ(setting.err, std::string("morvane: SetWWANControl: RC_READ_ONLY: ") + GetResultText(RC_READ_ONLY) + "\n");
    // Nothing reached the board: it was asked only what it reads (the group setting reads first).
    const std::vector<std::string> asked = Requests();
    // The calls are counted instead of comparing the whole list, because the refused group setting
    // still sends its read. The one GetWatchdogConfig proves that the reading did come from the
    // board.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "SetWWANControl"), 0) << ::testing::PrintToString(asked);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "GetWatchdogConfig"), 1) << ::testing::PrintToString(asked);
}

TEST_F(ConnectionReasonsTest, APortHeldByAnotherProcessNamesItByPidAndName) {
    // Another morvane holds the port, listening for events.
    auto holder = std::make_unique<MorvaneProcess>(std::vector<std::string>{"events"}, board.port());
    for (int i = 0; i < 500 && Requests().empty(); ++i) std::this_thread::sleep_for(10ms);
    const Finished finished = Run({"info"});
    EXPECT_EQ(finished.exit_code, 3);
    EXPECT_TRUE(Contains(finished.err, "RC_NOT_CONNECTED: Device or resource busy (EBUSY)")) << finished.err;
    EXPECT_TRUE(
        Contains(finished.err, "morvane: hint: " + board.port() + " is held by PID " + std::to_string(holder->pid()) +
                                   " (morvane); stop it, or let programs share the board through the daemon morvaned"))
        << finished.err;
    // The port must be free before the next holder starts, as it is held by one process at a time.
    holder.reset();

    // The daemon holds it: programs share the board through its socket.
    const std::string daemon = scratch + "/morvaned";
    // A link to the tool under the daemon's name gives a running process called morvaned. The hint
    // goes by the name of the holding process, so no real daemon is needed to see the other
    // wording.
    std::filesystem::create_symlink(MORVANE_CLI, daemon);
    // Requests of the first holder would end the wait below at once. With the list empty, the loop
    // waits for the first request of the new holder, which shows that it has the port.
    board.requests().Clear();
    auto morvaned = MorvaneProcess::Command({daemon, "events"}, board.port());
    for (int i = 0; i < 500 && Requests().empty(); ++i) std::this_thread::sleep_for(10ms);
    const Finished shared = Run({"info"});
    EXPECT_EQ(shared.exit_code, 3);
    EXPECT_TRUE(Contains(shared.err, "is held by PID " + std::to_string(morvaned->pid()) +
                                         " (morvaned): the daemon morvaned owns the port, and programs share the board "
                                         "through its socket, "))
        << shared.err;
    // The hint names the socket that the tool would use, which depends on the environment the
    // tests run in: the variable when it is set, else the default path.
    const std::string socket = std::getenv("MORVANE_SOCKET")
                                   ? std::string("MORVANE_SOCKET=") + std::getenv("MORVANE_SOCKET")
                                   : "/run/morvane/morvane.sock";
    EXPECT_TRUE(Contains(shared.err, socket)) << shared.err;
}

// The message is joined to "morvane" without a separator, so it brings its own: a blank before a
// command's name, or a colon when no command was recognised. A message that ends in a line break
// also demands that nothing follows on that line, as for "frobnicate", which resembles no command
// and gets no suggestion.
struct UsageCase {
    std::vector<std::string> args;
    std::string message;  // what standard error says, after "morvane"
};

TEST_F(FailuresTest, BadArgumentsAreRefusedInTheToolsOwnWordsBeforeAnythingIsSent) {
    // Several limits depend on the other arguments. From register 50 up to 57 there are 57 - 50 +
    // 1 = 8 to read, so a count of 9 is refused; register 0 is followed by reserved ones, so only
    // 1 is possible. Two values written from DATA_FORMAT would reach DATAX0 (50), which may only
    // be read, so the message names that register and not the first. For sim set, the cards
    // offered depend on the WWAN given before.
    const UsageCase cases[] = {
        {{"watchdog", "set", "--timeout", "2"}, " watchdog set: --timeout: must be a number from 3 to 255 (got 2)"},
        {{"watchdog", "set", "--timeout", "abc"}, " watchdog set: --timeout: must be a number from 3 to 255 (got abc)"},
        {{"watchdog", "set", "--timeout"}, " watchdog set: --timeout needs a value"},
        {{"watchdog", "set"}, " watchdog set: give --enable, --disable or --timeout\n"},
        {{"watchdog", "set", "--enable", "--disable"},
         " watchdog set: --enable and --disable cannot be given together"},
        {{"wwan", "set", "3", "on"}, " wwan set: MEMBER: must be one of 1, 2, wakeup (got 3)"},
        {{"wwan", "set", "wakup", "on"},
         " wwan set: MEMBER: must be one of 1, 2, wakeup (got wakup) (did you mean wakeup?)"},
        {{"wwan", "set", "1"}, " wwan set: VALUE is missing (off, on)"},
        {{"gpo", "set", "2", "on"}, " gpo set: VALUE: must be one of low, high (got on)"},
        {{"led", "set", "2", "of"}, " led set: VALUE: must be one of off, on (got of) (did you mean off?)"},
        {{"delay", "set", "on-delay", "20s"},
         " delay set: VALUE: must be one of 10s, 30s, 1min, 5min, 10min, 15min, 30min, 1h (got 20s)"},
        {{"protection", "set", "4"}, " protection set: VALUE: must be one of 0, 1, 2, 3 (got 4)"},
        {{"battery", "delay", "set", "1h"},
         " battery delay set: VALUE: must be one of 5min, 10min, 15min, 20min, 30min, 45min (got 1h)"},
        {{"sim", "set", "1", "1"}, " sim set: CARD for WWAN 1: must be one of 2, 3 (got 1)"},
        {{"sim", "set", "3", "1"}, " sim set: WWAN: must be one of 1, 2 (got 3)"},
        {{"alarm", "set", "24:00:00"},
         " alarm set: TIME: must be a time of day HH:MM:SS from 00:00:00 to 23:59:59 (got 24:00:00)"},
        {{"alarm", "set"}, " alarm set: give TIME, --enable or --disable\n"},
        {{"rtc", "set", "12:60"},
         " rtc set: TIME: must be a time of day HH:MM:SS from 00:00:00 to 23:59:59 (got 12:60)"},
        {{"rtc"}, " rtc: give a command: sync, set"},
        {{"gsensor", "read", "58"},
         " gsensor read: REG: must be a register from 0 to 57 or its name, registers 1 to 28 are reserved (got 58)"},
        {{"gsensor", "read", "12"},
         " gsensor read: REG: must be a register from 0 to 57 or its name, registers 1 to 28 are reserved (got 12)"},
        {{"gsensor", "read", "DATA_X0"}, " gsensor read: REG: must be a register from 0 to 57 or its name"},
        {{"gsensor", "read", "50", "9"}, " gsensor read: COUNT: must be a number from 1 to 8 (got 9)"},
        {{"gsensor", "read", "0", "2"}, " gsensor read: COUNT: must be a number from 1 to 1 (got 2)"},
        {{"gsensor", "read", "50", "0x"}, " gsensor read: COUNT: must be a number from 1 to 8 (got 0x)"},
        {{"gsensor", "write", "0", "1"}, " gsensor write: REG: must be a register from 29 to 57 or its name"},
        {{"gsensor", "write", "DATAX0", "1"},
         " gsensor write: REG: DATAX0 (50) may only be read; the registers that may be "
         "written are THRESH_TAP, OFSX,"},
        {{"gsensor", "write", "DATA_FORMAT", "1", "2"}, " gsensor write: REG: DATAX0 (50) may only be read;"},
        {{"gsensor", "write", "POWR_CTL", "8"},
         " gsensor write: REG: must be a register from 29 to 57 or its name, registers 1 "
         "to 28 are reserved (got POWR_CTL) (did you mean POWER_CTL?)"},
        {{"gsensor", "read", "DATAX"},
         " gsensor read: REG: must be a register from 0 to 57 or its name, registers 1 to 28 "
         "are reserved (got DATAX) (did you mean DATAX0?)"},
        {{"--port", "", "info"}, " info: --port: must name a device (got nothing)"},
        {{"gsensor", "write", "45", "256"}, " gsensor write: VALUE: must be a number from 0 to 255 (got 256)"},
        {{"gsensor", "write", "45", "0A"}, " gsensor write: VALUE: must be a number from 0 to 255 (got 0A)"},
        {{"gsensor", "write", "57", "1", "2"}, " gsensor write: VALUE: at most 1 value from register 57 (got 2)"},
        {{"events", "--count", "0"}, " events: --count: must be a number from 1 to 1000000 (got 0)"},
        {{"events", "--timeout", "abc"}, " events: --timeout: must be a number of seconds from 0.1 to 86400 (got abc)"},
        {{"events", "--timeout", "0.05"},
         " events: --timeout: must be a number of seconds from 0.1 to 86400 (got 0.05)"},
        {{"status", "--json", "extra"}, " status: unexpected argument: extra"},
        {{"status", "--jsn"}, " status: unknown option --jsn (did you mean --json?)"},
        {{"stat"}, ": not a command: stat (did you mean status?)"},
        {{"frobnicate"}, ": not a command: frobnicate\n"},
        {{"wwan", "toggle"}, " wwan: not a command: toggle\n"},
        {{"battery", "gpo", "sett", "1", "high"}, " battery gpo: not a command: sett (did you mean set?)"},
        {{"completion"}, " completion: give a command: bash, zsh, fish"},
        {{}, ": give a command: battery, info, status"},
    };
    for (const UsageCase& c : cases) {
        std::string command;
        for (const std::string& arg : c.args) command += arg + " ";
        SCOPED_TRACE(command);
        const Finished finished = Run(c.args);
        EXPECT_EQ(finished.exit_code, 2);
        EXPECT_EQ(finished.out, "");
        // It must be the very first thing on standard error, in the tool's own form, with the
        // pointer to --help after it.
        EXPECT_TRUE(finished.err.starts_with("morvane" + c.message)) << finished.err;
        EXPECT_TRUE(Contains(finished.err, "--help' for more information.")) << finished.err;
    }
    // Checking has to be complete before the first query, so none of these command lines may leave
    // a request with the board.
    EXPECT_TRUE(Requests().empty());
}

TEST_F(FailuresTest, HelpOnEveryLevelAndTheVersionNeedNoBoard) {
    // Brackets mark what may be left out: "battery" works without a subcommand, the tool itself
    // does not.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--help"}, "Usage: morvane [OPTIONS] SUBCOMMAND"},
        {{"battery", "--help"}, "Usage: morvane battery [OPTIONS] [SUBCOMMAND]"},
        {{"wwan", "set", "--help"}, "Usage: morvane wwan set [OPTIONS] MEMBER VALUE"},
        {{"gsensor", "write", "-h"}, "Usage: morvane gsensor write [OPTIONS] REG VALUE..."},
        {{"--version"}, "morvane 1.0.0 (library 1.0)"},
    };
    for (const auto& [args, expected] : cases) {
        SCOPED_TRACE(expected);
        // The port does not exist, so status 0 is possible only if the answer is given without
        // connecting.
        const Finished finished = RunMorvane(args, "/nonexistent/morvane-port");
        EXPECT_EQ(finished.exit_code, 0) << finished.err;
        EXPECT_TRUE(Contains(finished.out, expected)) << finished.out;
    }
}

}  // namespace
