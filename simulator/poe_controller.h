// The Power-over-Ethernet controller behind the MCU: eight ports, each with the result
// of its detection and classification and the power its device draws.
#pragma once

#include <array>
#include <cstdint>

namespace morvane::sim {

struct PoePort {
    static constexpr uint8_t kDetectionGood = 4;
    static constexpr uint8_t kDetectionOpen = 6;
    static constexpr uint8_t kClassZero = 6;  // the code of class 0
    static constexpr uint8_t kOverCurrent = 7;

    uint8_t detection = kDetectionOpen;  // 0 to 7
    uint8_t class_code = 0;              // 0 to 7
    uint8_t watts = 0;                   // what the device draws while powered
    uint8_t spare_bits = 0;              // bits 3 and 7 of the link byte, which mean nothing

    // Power flows to a port whose device was detected and classified.
    bool Powered() const;
    uint8_t OutputWatts() const { return Powered() ? watts : 0; }
    // The port's byte of the link record: detection in bits 0-2, class in bits 4-6.
    uint8_t LinkByte() const {
        return static_cast<uint8_t>((detection & 0x07) | ((class_code & 0x07) << 4) | (spare_bits & 0x88));
    }

    // The most a device of this class may draw, in whole watts (0 when it has no class).
    static uint8_t ClassLimitWatts(uint8_t class_code);
};

class PoeController {
public:
    static constexpr std::size_t kPorts = 8;

    PoeController();

    std::array<uint8_t, 2> firmware;
    std::array<int8_t, 2> temperatures;

    // Port numbers are 1 to 8.
    const PoePort& Port(std::size_t number) const { return ports_.at(number - 1); }
    // Connects a device of `class_code` (1 to 4, or 6 for class 0) drawing `watts`.
    // False, and the port unchanged, for another code or more power than the class allows.
    bool Attach(std::size_t number, uint8_t class_code, uint8_t watts);
    void Detach(std::size_t number) { ports_.at(number - 1) = {}; }  // open circuit
    // Puts a port in any state, such as one the controller reports for a faulty device.
    void SetPort(std::size_t number, const PoePort& port) { ports_.at(number - 1) = port; }

    uint8_t TotalWatts() const;
    uint8_t PoweredMask() const;  // bit n-1 for port n
    std::array<uint8_t, kPorts> LinkRecord() const;

private:
    std::array<PoePort, kPorts> ports_{};
};

}  // namespace morvane::sim
