/*
 * Keeps one record per port and works out the total watts, the power mask and the link bytes from
 * those records on each call, with the class limits deciding both what Attach accepts and whether
 * a port counts as powered.
 */
#include "poe_controller.h"

#include "board_defaults.h"

namespace morvane::sim {

bool PoePort::Powered() const { return detection == kDetectionGood && ClassLimitWatts(class_code) > 0; }

uint8_t PoePort::ClassLimitWatts(uint8_t class_code) {
    switch (class_code) {
    case 1:
        return 4;
    case 2:
        return 7;
    case 3:
        return 15;
    case 4:
        return 30;
    // Shares class 3's limit, whereas code 0, the value of a detached port, falls to the default
    // and stays unpowered.
    case kClassZero:
        return 15;
    default:
        return 0;
    }
}

PoeController::PoeController() : firmware(defaults::kPseFirmware), temperatures(defaults::kPseTemperatures) {
    for (std::size_t i = 0; i < kPorts; ++i) {
        const auto& port = defaults::kPoePorts[i];
        ports_[i] = {port.detection, port.class_code, port.watts};
    }
}

bool PoeController::Attach(std::size_t number, uint8_t class_code, uint8_t watts) {
    const uint8_t limit = PoePort::ClassLimitWatts(class_code);
    // A draw equal to the limit passes: class 2 takes 7 W but not 8.
    if (limit == 0 || watts > limit) return false;
    // Number 0 wraps to a huge index, so at() throws for it just as for 9.
    ports_.at(number - 1) = {PoePort::kDetectionGood, class_code, watts};
    return true;
}

uint8_t PoeController::TotalWatts() const {
    unsigned total = 0;
    for (const PoePort& port : ports_) total += port.OutputWatts();
    return static_cast<uint8_t>(total);  // at most 8 x 30 W
}

uint8_t PoeController::PoweredMask() const {
    uint8_t mask = 0;
    for (std::size_t i = 0; i < kPorts; ++i) {
        if (ports_[i].Powered()) mask = static_cast<uint8_t>(mask | (1u << i));
    }
    return mask;
}

std::array<uint8_t, PoeController::kPorts> PoeController::LinkRecord() const {
    std::array<uint8_t, kPorts> record{};
    for (std::size_t i = 0; i < kPorts; ++i) record[i] = ports_[i].LinkByte();
    return record;
}

}  // namespace morvane::sim
