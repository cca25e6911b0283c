// A writer of the history in a process of its own, for the tests that kill it: polls as
// fast as it can with readings that change, records an event every few polls, and says on
// standard output what it knows to be committed ("committed SAMPLES EVENTS"), until killed.
//
//     history_writer_process PATH COMMIT_SEC BOOT_ID
#include "history/writer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

using namespace morvane::history;

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

nlohmann::json Status(int poll) {
    nlohmann::json status = {
        {"system", {{"ignition", poll % 50 < 25}, {"input_voltage_mv", 11000 + poll % 300 * 10}}},
        {"battery", {{"state_code", 2}, {"battery_current_ma", poll % 40 * 100}, {"capacity_percent", poll % 100}}},
        {"poe", {{"total_output_w", poll % 30}, {"temperature1_c", 38}}},
    };
    for (int port = 0; port < 8; ++port) status["poe"]["ports"].push_back({{"output_w", (poll + port) % 13}});
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: history_writer_process PATH COMMIT_SEC BOOT_ID\n";
        return 2;
    }
    WriterSettings settings;
    settings.commit_interval = std::chrono::seconds(std::atoi(argv[2]));
    Writer writer(argv[1], settings, argv[3]);
    for (const std::string& notice : writer.notices()) std::cerr << notice << std::endl;
    uint64_t commits = 0;
    for (int poll = 0;; ++poll) {
        writer.RecordStatus(Status(poll), Now());
        if (poll % 7 == 0) writer.RecordEvent({"alarm", "lower_voltage", "system alarm 0x02: lower voltage"}, Now());
        if (writer.counters().commits != commits) {
            commits = writer.counters().commits;
            std::cout << "committed " << writer.counters().samples_written << ' ' << writer.counters().events_written
                      << std::endl;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
