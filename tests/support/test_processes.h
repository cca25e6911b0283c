// Runs one test of this very program in several processes at once, each with its own
// board (and daemon), so that a long run of rounds takes a fraction of the time and the
// library, one per process, is tested as separate programs use it. A worker test is
// named DISABLED_ so that it runs only when asked for; it reports by printing lines.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace morvane::test {

struct WorkerRun {
    std::string out;  // what the worker printed on standard output
    int status = -1;  // as waitpid gives it
};

// Runs the test `filter` (a full gtest name) in `count` processes, each with `env` added
// to its environment, and waits for them all.
inline std::vector<WorkerRun> RunWorkers(const std::string& filter, int count, const std::vector<std::string>& env) {
    std::vector<FILE*> pipes;
    std::vector<WorkerRun> runs(static_cast<std::size_t>(count));
    std::string command;
    for (const std::string& variable : env) command += variable + ' ';
    command += "/proc/" + std::to_string(::getpid()) + "/exe --gtest_also_run_disabled_tests --gtest_filter=" + filter +
               " --gtest_brief=1";
    for (int i = 0; i < count; ++i) pipes.push_back(::popen(command.c_str(), "r"));
    for (std::size_t i = 0; i < pipes.size(); ++i) {
        if (pipes[i] == nullptr) continue;
        char line[256];
        while (std::fgets(line, sizeof line, pipes[i])) runs[i].out += line;
        runs[i].status = ::pclose(pipes[i]);
    }
    return runs;
}

// The number after "`name`=" in a worker's output, summed over the workers; -1 when a
// worker failed or printed none.
inline long SumOf(const std::vector<WorkerRun>& runs, const std::string& name) {
    long sum = 0;
    for (const WorkerRun& run : runs) {
        const auto at = run.out.find(name + '=');
        if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0 || at == std::string::npos) return -1;
        sum += std::atol(run.out.c_str() + at + name.size() + 1);
    }
    return sum;
}

}  // namespace morvane::test
