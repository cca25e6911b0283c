// The battery module's exports through the tunnel, against a scripted board on a real
// pty: exact wire bytes, the decoding of every export, and every failure result.
#include "connected_fixture.h"
#include "protocol_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

using namespace morvane::test;
using namespace std::chrono_literals;

namespace {

// The inner frame inside a recorded tunnel request (after the two length bytes).
Bytes InnerOf(const morvane::sim::ReceivedFrame& request) {
    // The two bytes skipped are the length, low byte first. A payload shorter than two bytes would
    // put the start past the end, so callers use this only on a tunnel request already seen to
    // arrive. The bytes compared here are unescaped: F1 stands for itself, not as F0 01.
    return Bytes(request.payload.begin() + 2, request.payload.end());
}

// One export called with up to two outputs (unused ones ignored).
using Call = std::function<int32_t(int32_t*, int32_t*)>;

// One row drives several tests: target, kind and command build both the request expected on the
// wire and, through Answer, the header that a matching reply must repeat.
struct Export {
    // Key for Find, not the full export name: the ExBat_ prefix is left off, and setters carry
    // their arguments so that the two SetMDOControl rows stay distinct.
    const char* name;
    // Exports with fewer outputs ignore the spare pointers, so a null there never reaches the
    // library.
    Call call;
    uint8_t target;
    uint8_t kind;
    uint8_t command;
    Bytes request;  // inner request payload
    // Tells ArgumentErrorsSendNothing which pointers it may pass as null and still expect
    // RC_NULL_POINTER.
    int outputs;    // number of output pointers
};

// Built once, on the first call, and kept until the program ends, so the references Find returns
// stay valid. A new row also needs a case in the decoding test, which compares the two sizes.
const std::vector<Export>& Exports() {
    // The SetMDOControl rows fix the bit order: the first argument is bit 0 and the second bit 1,
    // so (1,1) sends 0x03 and (0,1) sends 0x02.
    static const std::vector<Export> all = {
        {"GetMCUVersion", [](int32_t* a, int32_t*) { return ExBat_GetMCUVersion(a); }, kModule, kQuery, 0x01, {}, 1},
        {"GetHWVersion", [](int32_t* a, int32_t*) { return ExBat_GetHWVersion(a); }, kModule, kQuery, 0x02, {}, 1},
        {"GetDTPVersion", [](int32_t* a, int32_t*) { return ExBat_GetDTPVersion(a); }, kModule, kQuery, 0x03, {}, 1},
        {"GetBLVersion", [](int32_t* a, int32_t*) { return ExBat_GetBLVersion(a); }, kModule, kQuery, 0x04, {}, 1},
        {"GetIgnitionStatus",
         [](int32_t* a, int32_t*) { return ExBat_GetIgnitionStatus(a); },
         kModule,
         kQuery,
         0x0A,
         {},
         1},
        {"GetSupplyVoltage",
         [](int32_t* a, int32_t*) { return ExBat_GetSupplyVoltage(a); },
         kModule,
         kQuery,
         0x0B,
         {},
         1},
        {"GetPowerType", [](int32_t* a, int32_t*) { return ExBat_GetPowerType(a); }, kModule, kQuery, 0x10, {}, 1},
        {"GetPowerRange", [](int32_t* a, int32_t*) { return ExBat_GetPowerRange(a); }, kModule, kQuery, 0x12, {}, 1},
        {"GetMDOStatus", [](int32_t* a, int32_t* b) { return ExBat_GetMDOStatus(a, b); }, kModule, kQuery, 0x21, {}, 2},
        {"SetFlashUpdate",
         [](int32_t*, int32_t*) { return ExBat_SetFlashUpdate(); },
         kModule,
         kControl,
         0x20,
         {0x01},
         0},
        {"SetMDOControl(1,1)",
         [](int32_t*, int32_t*) { return ExBat_SetMDOControl(1, 1); },
         kModule,
         kControl,
         0x21,
         {0x03},
         0},
        {"SetMDOControl(0,1)",
         [](int32_t*, int32_t*) { return ExBat_SetMDOControl(0, 1); },
         kModule,
         kControl,
         0x21,
         {0x02},
         0},
        {"GetBackupBatteryStatus",
         [](int32_t* a, int32_t*) { return ExBat_GetBackupBatteryStatus(a); },
         kBattery,
         kQuery,
         0x01,
         {},
         1},
        {"GetSmartBatteryVoltage",
         [](int32_t* a, int32_t*) { return ExBat_GetSmartBatteryVoltage(a); },
         kBattery,
         kQuery,
         0x02,
         {},
         1},
        {"GetSmartBatteryTemperature",
         [](int32_t* a, int32_t*) { return ExBat_GetSmartBatteryTemperature(a); },
         kBattery,
         kQuery,
         0x03,
         {},
         1},
        {"GetSmartBatteryStatus",
         [](int32_t* a, int32_t*) { return ExBat_GetSmartBatteryStatus(a); },
         kBattery,
         kQuery,
         0x04,
         {},
         1},
        {"GetSmartBatteryCapacity",
         [](int32_t* a, int32_t*) { return ExBat_GetSmartBatteryCapacity(a); },
         kBattery,
         kQuery,
         0x05,
         {},
         1},
        {"GetSmartBatteryCurrent",
         [](int32_t* a, int32_t*) { return ExBat_GetSmartBatteryCurrent(a); },
         kBattery,
         kQuery,
         0x06,
         {},
         1},
        {"GetThresholdSetting",
         [](int32_t* a, int32_t* b) { return ExBat_GetThresholdSetting(a, b); },
         kBattery,
         kQuery,
         0x0A,
         {},
         2},
        {"GetDelayTimeStatus",
         [](int32_t* a, int32_t*) { return ExBat_GetDelayTimeStatus(a); },
         kBattery,
         kQuery,
         0x0B,
         {},
         1},
        {"GetDelayTimeNow",
         [](int32_t* a, int32_t*) { return ExBat_GetDelayTimeNow(a); },
         kBattery,
         kQuery,
         0x0C,
         {},
         1},
        {"SetDelayTimeControl(5)",
         [](int32_t*, int32_t*) { return ExBat_SetDelayTimeControl(5); },
         kBattery,
         kControl,
         0x0B,
         {0x05},
         0},
    };
    return all;
}

// Throws on an unknown name, so a misspelt case fails its test instead of checking some other
// export.
const Export& Find(const std::string& name) {
    for (const Export& e : Exports()) {
        if (name == e.name) return e;
    }
    throw std::invalid_argument(name);
}

// An export blocks until its answer or its time limit, so a test sets the board's reply before it
// makes the call. A later Answer takes the place of the earlier one.
class BatteryTest : public ConnectedTest {
protected:
    // Every tunnel request is answered with this inner reply.
    void Answer(const Bytes& inner) { board().Reply(kTunnel, Carried(inner)); }
    // Repeats the export's own target, kind and command, since a reply that differs in one of them
    // ends as RC_BAD_FRAME.
    void Answer(const Export& e, const Bytes& values) { Answer(Inner(e.target, e.kind, e.command, values)); }
};

}  // namespace

// Both directions are written out byte by byte instead of through Inner and Carried, so an error
// in those helpers cannot hide here.
TEST_F(BatteryTest, WorkedExampleOnTheWire) {
    // After the leading 0x00 comes the inner frame, F1 to F2; its fifth byte, 0x0C, is the value
    // 12.
    board().Reply(kTunnel, {0x00, 0xF1, 0x00, 0x02, 0x01, 0x0C, 0x0C, 0xF2});
    int32_t version = -1;
    ASSERT_EQ(ExBat_GetMCUVersion(&version), RC_SUCCESS);
    EXPECT_EQ(version, 12);
    // Stops the test before the index below could read an empty list.
    ASSERT_TRUE(board().WaitForRequests(1));
    const auto request = board().Requests()[0];
    // Inside the outer frame F1 travels as F0 01 and F2 as F0 02. The inner frame F1 00 02 01 AC
    // F2 has 6 bytes but takes 8 on the wire, and 8 is what the length bytes 08 00 say.
    EXPECT_EQ(request.wire,
              (Bytes{0xF1, 0x80, 0x06, 0x01, 0x08, 0x00, 0xF0, 0x01, 0x00, 0x02, 0x01, 0xAC, 0xF0, 0x02, 0xFC, 0xF2}));
}

// Each export's inner request, and its decoding of a reply of the expected length.
TEST_F(BatteryTest, EveryExportSendsItsInnerRequestAndDecodesItsReply) {
    struct Case {
        const char* name;
        Bytes values;  // inner reply bytes from byte 4 on
        // A control returns the reply byte itself, widened without sign: 0x05 gives 5 and 0xFF
        // gives 255, not -1. A query returns RC_SUCCESS and puts its value in the outputs.
        int32_t result;
        std::vector<int32_t> outputs;
    };
    // Two-byte values come low byte first, and the cases pin down sign and scale. Current 18 FC is
    // 0xFC18, 64536 - 65536 = -1000; temperature F6 is 246 - 256 = -10. Thresholds are unsigned
    // and count tens: 2C 01 is 300, giving 3000, and FF FF gives 655350, while the same FF FF as
    // delay time is -1.
    const Case cases[] = {
        {"GetMCUVersion", {0xFE}, RC_SUCCESS, {254}},
        {"GetHWVersion", {0x03}, RC_SUCCESS, {3}},
        {"GetDTPVersion", {0x11}, RC_SUCCESS, {17}},
        {"GetBLVersion", {0x80}, RC_SUCCESS, {128}},
        {"GetIgnitionStatus", {0x01}, RC_SUCCESS, {1}},
        {"GetSupplyVoltage", {0xB0, 0x04}, RC_SUCCESS, {12000}},  // 1200 x 10
        {"GetPowerType", {0x02}, RC_SUCCESS, {2}},
        {"GetPowerRange", {0xF3}, RC_SUCCESS, {243}},
        {"GetMDOStatus", {0xFE}, RC_SUCCESS, {0, 1}},  // bit 0, bit 1; the rest ignored
        {"SetFlashUpdate", {0x01}, 1, {}},
        {"SetMDOControl(1,1)", {0x01}, 1, {}},
        {"SetMDOControl(0,1)", {0x05}, 5, {}},  // refusals pass through
        {"GetBackupBatteryStatus", {0x07}, RC_SUCCESS, {7}},
        {"GetSmartBatteryVoltage", {0x34, 0x30}, RC_SUCCESS, {12340}},
        {"GetSmartBatteryTemperature", {0xF6}, RC_SUCCESS, {-10}},
        {"GetSmartBatteryStatus", {0x80, 0xC0}, RC_SUCCESS, {0xC080}},  // unsigned
        {"GetSmartBatteryCapacity", {0x64}, RC_SUCCESS, {100}},
        {"GetSmartBatteryCurrent", {0x18, 0xFC}, RC_SUCCESS, {-1000}},
        {"GetThresholdSetting", {0x2C, 0x01, 0xFF, 0xFF}, RC_SUCCESS, {3000, 655350}},
        {"GetDelayTimeStatus", {0x04}, RC_SUCCESS, {4}},
        {"GetDelayTimeNow", {0xFF, 0xFF}, RC_SUCCESS, {-1}},
        {"SetDelayTimeControl(5)", {0xFF}, 255, {}},
    };
    // Catches an export added to the table without a case here. It compares only the counts, so a
    // case listed twice in place of another would pass.
    ASSERT_EQ(std::size(cases), Exports().size());
    // The board keeps the requests of all cases, so the count runs on through the loop; waiting
    // for it makes the last entry this case's request.
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Export& e = Find(c.name);
        Answer(e, c.values);
        // No case expects -77, so an output the export failed to write shows up.
        int32_t out[2] = {-77, -77};
        ASSERT_EQ(e.call(&out[0], &out[1]), c.result);
        for (std::size_t i = 0; i < c.outputs.size(); ++i) EXPECT_EQ(out[i], c.outputs[i]) << "output " << i;
        ASSERT_TRUE(board().WaitForRequests(++sent));
        const auto request = board().Requests().back();
        const Bytes inner = Inner(e.target, e.kind, e.command, e.request);
        EXPECT_EQ(InnerOf(request), inner);
        // A request with one value byte has 7 bytes and a length of 9. The 2 covers just the
        // opening F1 and closing F2; a row whose value or CRC held such a byte would need more.
        EXPECT_EQ(request.payload[0] | request.payload[1] << 8, inner.size() + 2);  // F1 and F2 count twice
    }
}

// Uses no fixture and so no board. Disconnect comes first because an earlier test in the same
// process may have left a connection.
TEST(BatteryDisconnected, EveryExportIsNotConnectedFirst) {
    Disconnect();
    for (const Export& e : Exports()) {
        SCOPED_TRACE(e.name);
        // Null pointers are passed on purpose: the missing connection must be reported ahead of
        // RC_NULL_POINTER.
        EXPECT_EQ(e.call(nullptr, nullptr), RC_NOT_CONNECTED);
    }
    // These arguments give RC_BAD_ARGUMENT when connected, so the connection is checked before the
    // ranges too.
    EXPECT_EQ(ExBat_SetMDOControl(2, 0), RC_NOT_CONNECTED);
    EXPECT_EQ(ExBat_SetDelayTimeControl(6), RC_NOT_CONNECTED);
}

TEST_F(BatteryTest, ArgumentErrorsSendNothing) {
    int32_t value = 0;
    for (const Export& e : Exports()) {
        SCOPED_TRACE(e.name);
        if (e.outputs >= 1) {
            // The other pointer is valid, so the null one alone must cause the refusal.
            EXPECT_EQ(e.call(nullptr, &value), RC_NULL_POINTER);
        }
        if (e.outputs == 2) {
            EXPECT_EQ(e.call(&value, nullptr), RC_NULL_POINTER);
        }
    }
    // Each argument takes 0 or 1, and values on either side of that range are tried.
    EXPECT_EQ(ExBat_SetMDOControl(2, 0), RC_BAD_ARGUMENT);
    EXPECT_EQ(ExBat_SetMDOControl(0, 2), RC_BAD_ARGUMENT);
    EXPECT_EQ(ExBat_SetMDOControl(-1, 0), RC_BAD_ARGUMENT);
    // The delay is refused at 6 and at -1; 5 is the accepted value in the table.
    EXPECT_EQ(ExBat_SetDelayTimeControl(6), RC_BAD_ARGUMENT);
    EXPECT_EQ(ExBat_SetDelayTimeControl(-1), RC_BAD_ARGUMENT);
    // The line stayed quiet: the first request the board sees is the next good call.
    Answer(Find("GetMCUVersion"), {0x01});
    ASSERT_EQ(ExBat_GetMCUVersion(&value), RC_SUCCESS);
    ASSERT_TRUE(board().WaitForRequests(1));
    // The exact count matters: WaitForRequests(1) would also be satisfied if a refused call had
    // sent something.
    EXPECT_EQ(board().Requests().size(), 1u);
}

// Malformed inner replies: each gives its result and leaves the output untouched.
TEST_F(BatteryTest, InnerReplyFailures) {
    // Byte 0 is F1, bytes 1 to 3 the header, 4 and 5 the value, 6 the CRC and 7 F2. The damaged
    // copies below each change one of these bytes.
    const Bytes good = Inner(kModule, kQuery, 0x0B, {0xB0, 0x04});  // supply voltage, 8 bytes
    Bytes bad_crc = good;
    bad_crc[6] ^= 0x01;
    Bytes no_start = good;
    no_start[0] = 0xF0;
    Bytes no_end = good;
    no_end[7] = 0x00;
    // The frame adds 6 bytes to its values, so 122 values make 128 and 123 make 129.
    Bytes long_reply = Inner(kModule, kQuery, 0x0B, Bytes(122, 0x01));  // 128 bytes fit the buffer
    Bytes too_long = Inner(kModule, kQuery, 0x0B, Bytes(123, 0x01));    // 129 bytes do not
    struct Case {
        const char* what;
        Bytes tunnel_payload;
        int32_t result;
    };
    // A well-formed reply with the right header but the wrong length is RC_FAILED, while broken
    // marks, a foreign header or a size outside 7 to 128 bytes is RC_BAD_FRAME. That is why one
    // byte more, 129 against 128, changes the result.
    const Case cases[] = {
        {"one-byte tunnel answer", {0x00}, RC_FAILED},
        {"right header, length 9 instead of 8", Carried(Inner(kModule, kQuery, 0x0B, {0xB0, 0x04, 0x00})), RC_FAILED},
        {"right header, length 7 instead of 8", Carried(Inner(kModule, kQuery, 0x0B, {0xB0})), RC_FAILED},
        {"128-byte reply of the wrong length", Carried(long_reply), RC_FAILED},
        {"shorter than 7 bytes", Carried(Inner(kModule, kQuery, 0x0B, {})), RC_BAD_FRAME},
        {"two-byte tunnel answer", {0x00, 0xF1}, RC_BAD_FRAME},
        {"not opened by F1", Carried(no_start), RC_BAD_FRAME},
        {"not closed by F2", Carried(no_end), RC_BAD_FRAME},
        {"another inner target", Carried(Inner(kBattery, kQuery, 0x0B, {0xB0, 0x04})), RC_BAD_FRAME},
        {"another kind", Carried(Inner(kModule, kControl, 0x0B, {0xB0, 0x04})), RC_BAD_FRAME},
        {"another command", Carried(Inner(kModule, kQuery, 0x0A, {0xB0, 0x04})), RC_BAD_FRAME},
        {"longer than the reply buffer", Carried(too_long), RC_BAD_FRAME},
        {"inner CRC wrong", Carried(bad_crc), RC_BAD_CRC},
    };
    // All cases share one connection, so bytes left over from a bad reply would upset the next
    // one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board().Reply(kTunnel, c.tunnel_payload);
        int32_t millivolts = -77;
        EXPECT_EQ(ExBat_GetSupplyVoltage(&millivolts), c.result);
        EXPECT_EQ(millivolts, -77);
    }
    // And the same line still serves a good reply.
    board().Reply(kTunnel, Carried(good));
    int32_t millivolts = 0;
    EXPECT_EQ(ExBat_GetSupplyVoltage(&millivolts), RC_SUCCESS);
    EXPECT_EQ(millivolts, 12000);
}

TEST_F(BatteryTest, ControlWithTheWrongLengthFails) {
    // A control's reply carries one value byte. The first byte here is 1, which must not be
    // returned as the result when a second follows.
    Answer(Inner(kModule, kControl, 0x21, {0x01, 0x00}));
    EXPECT_EQ(ExBat_SetMDOControl(1, 0), RC_FAILED);
}

// A battery event with a wrong CRC neither calls back nor ends the wait; with no reply
// behind it the export times out.
TEST_F(BatteryTest, BadCrcEventDoesNotEndTheWait) {
    // Static because the callback is a lambda without captures and can reach no local variable;
    // atomic because it may run on another thread.
    static std::atomic<int> calls{0};
    // The static outlives the test, so a repeated run in the same process must start from zero.
    calls = 0;
    ExBat_RegisterBatteryCallBackFunction([](uint8_t) { ++calls; });
    // The export blocks this thread, so a second one sends the event, and only after the request
    // is seen, which places it inside the wait.
    std::thread event([this] {
        board().WaitForRequests(1);
        board().SendFrame(kTunnel, BatteryEvent(0x01, false));
    });
    int32_t version = -77;
    EXPECT_EQ(ExBat_GetMCUVersion(&version), RC_TIMEOUT);
    event.join();
    EXPECT_EQ(version, -77);
    // Unregistered so that a battery event in a later test does not reach this counter.
    ExBat_RegisterBatteryCallBackFunction(nullptr);
    EXPECT_EQ(calls.load(), 0);
}

// The module's answer is awaited 2000 ms, twice the MCU's wait: one that comes after
// 1.5 s is taken, one that comes after 2.5 s is not.
TEST_F(BatteryTest, AnswerIsAwaitedTwoSeconds) {
    // The late case stands last: its answer comes 500 ms after the call gave up, and a following
    // call for the same value could take it as its own.
    const struct {
        std::chrono::milliseconds delay;
        int32_t result;
    } cases[] = {{1500ms, RC_SUCCESS}, {2500ms, RC_TIMEOUT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay.count());
        board().Reply(kTunnel, Carried(Inner(kBattery, kQuery, 0x05, {0x2A})), c.delay);
        int32_t percent = -77;
        EXPECT_EQ(ExBat_GetSmartBatteryCapacity(&percent), c.result);
        EXPECT_EQ(percent, c.result == RC_SUCCESS ? 42 : -77);
    }
}

TEST_F(BatteryTest, WriteFailure) {
    // With the line gone the failure must come from the write, for a query and a control alike,
    // and not as a timeout.
    board().Hangup();
    int32_t version = -77;
    EXPECT_EQ(ExBat_GetMCUVersion(&version), RC_WRITE_FAILED);
    EXPECT_EQ(ExBat_SetFlashUpdate(), RC_WRITE_FAILED);
    EXPECT_EQ(version, -77);
}
