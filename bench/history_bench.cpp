// The history's cost on the flash: bytes written per hour of a parked vehicle and of a
// driving one, and the cost of one poll, for the writer as it is beside two others: every
// poll written and committed, and the samples laid out as first described (a row id and
// an index by series and time). An hour of polls every 2 s runs on a simulated clock; the
// bytes are what the process sent to the storage layer (/proc/self/io write_bytes, at
// page granularity) and through write() (wchar), on the file system of the directory given.
//
//     history_bench [DIRECTORY]   (default: the current directory)
#include "history/reader.h"
#include "history/writer.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

using namespace morvane::history;

namespace {

constexpr double kPollSec = 2;
constexpr int kPollsPerHour = 3600 / 2;

struct Io {
    long long write_bytes = 0;
    long long wchar = 0;
    long long syscw = 0;
};

Io ReadIo() {
    std::ifstream file("/proc/self/io");
    Io io;
    std::string key;
    long long value = 0;
    while (file >> key >> value) {
        if (key == "write_bytes:") io.write_bytes = value;
        if (key == "wchar:") io.wchar = value;
        if (key == "syscw:") io.syscw = value;
    }
    return io;
}

// The status of poll `i`: parked, a few readings drift slowly; driving, the alternator's
// voltage and the charging current change at every poll, PoE loads every 10 s, the
// temperatures every minute.
nlohmann::ordered_json Status(int i, bool driving) {
    const int t = static_cast<int>(i * kPollSec);
    const int input_mv = driving ? 13800 + (i * 7919 % 5) * 100 : 12400 - t / 600 * 100;
    const int current = driving ? 1500 + (i * 104729 % 11) * 10 : -20;
    const int heat = driving ? t / 60 % 15 : t / 1200;
    nlohmann::ordered_json status = {
        {"system", {{"ignition", driving}, {"input_voltage_mv", input_mv}, {"input_frequency_hz", 0}}},
        {"battery",
         {{"state_code", driving ? 2 : 5},
          {"battery_voltage_mv", driving ? 12900 + t / 300 * 10 : 12288},
          {"battery_current_ma", current},
          {"temperature_c", 25 + heat / 3},
          {"capacity_percent", driving ? 80 + t / 300 : 87}}},
        {"poe", {{"temperature1_c", 38 + heat}, {"temperature2_c", 41 + heat}, {"total_output_w", 0}}},
    };
    int total = 0;
    for (int port = 0; port < 8; ++port) {
        const int watts = driving && port < 5 ? 4 + (t / 10 + port) % 7 : (port < 5 ? 4 : 0);
        total += watts;
        status["poe"]["ports"].push_back({{"output_w", watts}});
    }
    status["poe"]["total_output_w"] = total;
    return status;
}

enum class Variant { kAsBuilt, kEveryPoll, kIndexedBySeries };

const char* NameOf(Variant variant) {
    switch (variant) {
    case Variant::kAsBuilt:
        return "changes, CommitSec=60, time-ordered key";
    case Variant::kEveryPoll:
        return "every poll, committed each poll";
    case Variant::kIndexedBySeries:
        return "changes, CommitSec=60, rowid + series index";
    }
    return "";
}

// A history whose samples table is the one first described.
void MakeIndexedLayout(const std::string& path) {
    { Writer made(path, WriterSettings{}, "bench"); }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "DROP TABLE samples; CREATE TABLE samples (time REAL NOT NULL, series TEXT NOT NULL, value REAL);"
                 "CREATE INDEX samples_by_series_time ON samples(series, time);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

struct Result {
    double bytes_per_hour;
    double wchar_per_hour;
    double writes_per_hour;
    uint64_t samples;
    uint64_t commits;
    double us_per_poll;        // every poll's cost, commits included
    double us_per_quiet_poll;  // a poll that commits nothing (0: none)
    double ms_per_commit;      // a poll that commits (synced)
    double file_bytes;
};

Result RunHour(const std::string& directory, Variant variant, bool driving, int hours) {
    const std::string path = directory + "/history-bench.db";
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
    if (variant == Variant::kIndexedBySeries) MakeIndexedLayout(path);
    WriterSettings settings;
    if (variant == Variant::kEveryPoll) {
        settings.commit_interval = std::chrono::seconds(0);
        settings.sample_interval = std::chrono::seconds(1);
    }
    const double t0 =
        std::floor(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    Result result{};
    {
        Writer writer(path, settings, "bench");
        // A first hour to fill the pages, then the hours measured.
        int poll = 0;
        for (; poll < kPollsPerHour; ++poll) writer.RecordStatus(Status(poll, driving), t0 + poll * kPollSec);
        ::sync();
        const Io before = ReadIo();
        const uint64_t commits_before = writer.counters().commits;
        const uint64_t samples_before = writer.counters().samples_written;
        double seconds = 0;
        double commit_seconds = 0;
        for (; poll < kPollsPerHour * (1 + hours); ++poll) {
            const nlohmann::ordered_json status = Status(poll, driving);
            const uint64_t commits = writer.counters().commits;
            const auto started = std::chrono::steady_clock::now();
            writer.RecordStatus(status, t0 + poll * kPollSec);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            seconds += took;
            if (writer.counters().commits != commits) commit_seconds += took;
        }
        const Io after = ReadIo();
        result.bytes_per_hour = static_cast<double>(after.write_bytes - before.write_bytes) / hours;
        result.wchar_per_hour = static_cast<double>(after.wchar - before.wchar) / hours;
        result.writes_per_hour = static_cast<double>(after.syscw - before.syscw) / hours;
        result.samples = (writer.counters().samples_written - samples_before) / hours;
        result.commits = (writer.counters().commits - commits_before) / hours;
        result.us_per_poll = seconds * 1e6 / (kPollsPerHour * hours);
        const double committing = static_cast<double>(writer.counters().commits - commits_before);
        const double quiet = kPollsPerHour * hours - committing;
        result.us_per_quiet_poll = quiet > 0 ? (seconds - commit_seconds) * 1e6 / quiet : 0;
        result.ms_per_commit = committing > 0 ? commit_seconds * 1e3 / committing : 0;
    }
    result.file_bytes = static_cast<double>(std::filesystem::file_size(path));
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
    return result;
}

// What reading costs: a week of driving around the clock written, then the last day and
// the whole week read back, every series and one.
void ReadCost(const std::string& directory) {
    const std::string path = directory + "/history-bench-read.db";
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
    constexpr int kDays = 7;
    const double now =
        std::floor(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    const double t0 = now - kDays * 86400;
    {
        Writer writer(path, WriterSettings{}, "bench");
        for (int poll = 0; poll < kPollsPerHour * 24 * kDays; ++poll)
            writer.RecordStatus(Status(poll, true), t0 + poll * kPollSec);
    }
    std::printf("\nReading a week of driving (%.1f MB):\n", std::filesystem::file_size(path) / 1e6);
    const Reader reader(path);
    const std::pair<const char*, double> periods[] = {{"the last day", 86400}, {"the week", kDays * 86400.0}};
    for (const auto& [name, span] : periods) {
        for (const bool one : {false, true}) {
            const auto started = std::chrono::steady_clock::now();
            const std::set<std::string> only = one ? std::set<std::string>{"input_mv"} : std::set<std::string>{};
            const std::vector<SeriesSamples> found = reader.Samples(now - span, now, only);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            std::size_t samples = 0;
            for (const SeriesSamples& series : found) samples += series.samples.size();
            std::printf("  %-12s %-12s %8zu samples %8.1f ms\n", name, one ? "input_mv" : "every series", samples, ms);
        }
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string directory = argc > 1 ? argv[1] : ".";
    constexpr int kHours = 3;
    std::printf("History writer, PollSec=2, %d hours after a first one, on %s\n", kHours, directory.c_str());
    std::printf("%-8s %-46s %10s %11s %8s %9s %9s %7s %9s %9s %9s\n", "vehicle", "writer", "disk B/h", "write() B/h",
                "writes/h", "samples/h", "commits/h", "us/poll", "quiet us", "commit ms", "file B");
    for (const bool driving : {false, true}) {
        for (const Variant variant : {Variant::kAsBuilt, Variant::kIndexedBySeries, Variant::kEveryPoll}) {
            const Result r = RunHour(directory, variant, driving, kHours);
            std::printf("%-8s %-46s %10.0f %11.0f %8.0f %9llu %9llu %7.1f %9.1f %9.2f %9.0f\n",
                        driving ? "driving" : "parked", NameOf(variant), r.bytes_per_hour, r.wchar_per_hour,
                        r.writes_per_hour, static_cast<unsigned long long>(r.samples),
                        static_cast<unsigned long long>(r.commits), r.us_per_poll, r.us_per_quiet_poll, r.ms_per_commit,
                        r.file_bytes);
        }
    }
    ReadCost(directory);
    return 0;
}
