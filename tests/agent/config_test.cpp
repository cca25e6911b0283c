// The configuration read from files with mistakes: each problem named with its file and
// line, the key keeping its default, the rest of the file still read.
#include "agent_config.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace morvane::agent {
namespace {

// Writes small configuration texts into a fresh temporary directory, loads them with LoadConfig,
// and compares the resulting config and problem list with what the text should give. The fixture
// makes the directory before a test and deletes it afterwards; Write puts a file there and hands
// back the path to load. Expected defaults come from a default-constructed AgentConfig, so most
// checks follow a changed default by themselves. The tests at the end take DefaultConfigText and
// check it against the parser and the manual page.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TEST_TMPDIR");
        std::string pattern = std::string(base ? base : "/tmp") + "/agent-config-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, which is why it gets the writable buffer;
        // afterwards pattern holds the real directory name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        // Lets a name such as agent.conf.d/20-later.conf work without the test creating the
        // subdirectory first.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned. Writing the same name again replaces the earlier contents.
        std::ofstream(path) << text;
        return path;
    }
    std::string dir_;
};

// Lines count from 1 and include comments and blank lines, so [Lights] after "# comment" and an
// empty line is reported at 3. A new row needs exactly one mistake, because the loop asserts a
// single problem.
TEST_F(ConfigTest, EachMistakeIsNamedWithItsLineAndTheDefaultKept) {
    struct Case {
        std::string text;
        int line;
        std::string says;
    };
    const Case cases[] = {
        {"[Ignition]\nOffDelay=3\n", 2, "unknown key OffDelay="},
        {"[Ignition]\nOffAction=explode\n", 2, "\"explode\" is not one of poweroff, suspend, hibernate, ignore"},
        {"[Ignition]\nOffDelaySec=soon\n", 2, "\"soon\" is not a time span"},
        {"[Ignition]\nOffDelaySec=5 parsecs\n", 2, "is not a time span"},
        {"[Board]\nPollSec=0\n", 2, "out of range"},
        {"[Watchdog]\nTimeoutSec=300\n", 2, "TimeoutSec=: 300 is out of range (3 to 255 s, whole seconds)"},
        {"[Watchdog]\nRebootTimeoutSec=2\n", 2, "out of range (0 or 3 to 255 s"},
        {"[SleepKey]\nIgnoreInhibited=maybe\n", 2, "not a boolean"},
        {"# comment\n\n[Lights]\nOn=yes\n", 3, "unknown section [Lights]"},
        {"[Alarms]\nLowerVoltageAction=suspend\n", 2, "is not one of poweroff, ignore"},
        {"[Shutdown]\njust words\n", 2, "not a [Section] header nor a Key=value line"},
    };
    for (const Case& c : cases) {
        const std::string path = Write("agent.conf", c.text);
        const LoadedConfig loaded = LoadConfig(path);
        // Must be an ASSERT, since problems[0] is read next. The count also shows that On=yes
        // under the unknown [Lights] adds no second problem.
        ASSERT_EQ(loaded.problems.size(), 1u) << c.text;
        EXPECT_EQ(loaded.problems[0].file, path);
        EXPECT_EQ(loaded.problems[0].line, c.line) << c.text;
        EXPECT_NE(loaded.problems[0].Text().find(path + ":" + std::to_string(c.line) + ": "), std::string::npos);
        EXPECT_NE(loaded.problems[0].message.find(c.says), std::string::npos) << loaded.problems[0].message;
        // A rejected value must leave its field alone: PollSec=0 still yields the default poll_s,
        // not 0.
        const AgentConfig defaults;
        EXPECT_EQ(loaded.config.off_delay_s, defaults.off_delay_s);
        EXPECT_EQ(loaded.config.off_action, defaults.off_action);
        EXPECT_EQ(loaded.config.watchdog_timeout_s, defaults.watchdog_timeout_s);
        EXPECT_EQ(loaded.config.poll_s, defaults.poll_s);
    }
}

// OffDelaySec goes from 10 to 3600 (10-first) to 120 (20-later). The later file is written first
// here, so creation order cannot pass for name order. OffAction is set in agent.conf alone and
// PollSec in 10-first alone, so both survive the later files.
TEST_F(ConfigTest, DropInsOverrideInNameOrderAndAnUnreadableOneIsNamed) {
    const std::string main = Write("agent.conf", "[Ignition]\nOffDelaySec=10\nOffAction=suspend\n");
    Write("agent.conf.d/20-later.conf", "[Ignition]\nOffDelaySec=2min\n");
    Write("agent.conf.d/10-first.conf", "[Ignition]\nOffDelaySec=1h\n[Board]\nPollSec=0.5\n");
    // Lacks the .conf ending. Were it read, it would sort after 20-later and the delay would come
    // out as 7.
    Write("agent.conf.d/ignored.txt", "[Ignition]\nOffDelaySec=7\n");
    std::filesystem::create_directory(dir_ + "/agent.conf.d/30-directory.conf");
    // The link's target is not created, so the name is listed but opening it fails. Both
    // unreadable entries must be reported, in name order, without losing the values already read.
    std::filesystem::create_symlink(dir_ + "/nowhere", dir_ + "/agent.conf.d/40-dangling.conf");
    const LoadedConfig loaded = LoadConfig(main);
    EXPECT_EQ(loaded.config.off_delay_s, 120);
    EXPECT_EQ(loaded.config.off_action, Action::kSuspend);
    EXPECT_EQ(loaded.config.poll_s, 0.5);
    ASSERT_EQ(loaded.problems.size(), 2u);
    EXPECT_NE(loaded.problems[0].Text().find("30-directory.conf: cannot be read"), std::string::npos);
    EXPECT_NE(loaded.problems[1].Text().find("40-dangling.conf: cannot be read"), std::string::npos);
}

// Parts with units add up: "1min 30s" is 60 + 30 = 90. A bare number counts as seconds, but "5 5"
// is refused, as are negative values, nan and 1e400, which is too large for a double.
TEST(TimeSpanTest, SecondsAndUnits) {
    struct Case {
        std::string text;
        bool valid;
        double seconds;
    };
    for (const Case& c : {Case{"30", true, 30}, Case{"1.5", true, 1.5}, Case{"30s", true, 30}, Case{"2min", true, 120},
                          Case{"1h", true, 3600}, Case{"1min 30s", true, 90}, Case{"500ms", true, 0.5},
                          Case{"", false, 0}, Case{"-1", false, 0}, Case{"5 5", false, 0}, Case{"1d", false, 0},
                          Case{"nan", false, 0}, Case{"1e400", false, 0}}) {
        // Starts at a value no valid row expects, so a parse that returns true without storing a
        // result fails.
        double seconds = -1;
        EXPECT_EQ(ParseTimeSpan(c.text, seconds), c.valid) << c.text;
        if (c.valid) {
            EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.text;
        }
    }
}

TEST_F(ConfigTest, TheInstalledFileHasEveryKeyCommentedAtItsDefault) {
    const std::string text = DefaultConfigText();
    // Read as it is, it is all comments and headers: no problem, the defaults.
    const LoadedConfig loaded = LoadConfig(Write("agent.conf", text));
    // The streamed message is evaluated on failure alone, so front() is not called on an empty
    // list.
    EXPECT_TRUE(loaded.problems.empty()) << loaded.problems.front().Text();
    // Every key uncommented at its default reads back as the defaults, without a problem.
    std::string uncommented;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Tells a commented key from prose: "#PollSec=2" has an equals sign and no space, while a
        // sentence that mentions a key contains spaces and stays a comment. A default containing a
        // space would be skipped here.
        const bool key = line.size() > 1 && line[0] == '#' && line.find('=') != std::string::npos &&
                         line.find(' ') == std::string::npos;
        // Dropping just the # keeps the line count, so a reported line number also fits the
        // installed text.
        uncommented += (key ? line.substr(1) : line) + "\n";
    }
    const LoadedConfig all = LoadConfig(Write("agent.conf", uncommented));
    EXPECT_TRUE(all.problems.empty()) << all.problems.front().Text();
    const AgentConfig defaults;
    EXPECT_EQ(all.config.off_delay_s, defaults.off_delay_s);
    EXPECT_EQ(all.config.watchdog_timeout_s, defaults.watchdog_timeout_s);
    EXPECT_EQ(all.config.key_action, defaults.key_action);
    // The leading # pins the start of the name: "#Action=suspend" cannot match inside
    // "#OffAction=", nor "#TimeoutSec=60" inside "#RebootTimeoutSec=". Changing a default means
    // changing it here too.
    for (const char* key :
         {"#PollSec=2", "#OffAction=poweroff", "#OffDelaySec=30", "#BootGraceSec=300", "#Action=suspend",
          "#IgnoreInhibited=no", "#BudgetSec=25", "#Enable=no", "#TimeoutSec=60", "#RebootTimeoutSec=0", "[History]",
          "#CommitSec=60", "#KeepDays=14", "#MaxMegabytes=64", "#SampleSec=900"}) {
        EXPECT_NE(text.find(key), std::string::npos) << key;
    }
}

// The manual page names every key with its default, as the installed file has it.
TEST(DefaultConfigTest, TheManualNamesEveryKeyAtItsDefault) {
    // MANUAL_PAGE has to be defined as the page's path when this test is compiled.
    std::ifstream page(MANUAL_PAGE);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string manual((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    // A page that cannot be opened reads as empty; stopping here avoids one failure per key below.
    ASSERT_FALSE(manual.empty());
    std::istringstream lines(DefaultConfigText());
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 2 || line[0] != '#' || line.find('=') == std::string::npos ||
            line.find(' ') != std::string::npos)
            continue;
        // The newline closes the match, so a page saying "PollSec=25" does not satisfy a default
        // of "PollSec=2".
        EXPECT_NE(manual.find(".B " + line.substr(1) + "\n"), std::string::npos) << line.substr(1);
    }
}

}  // namespace
}  // namespace morvane::agent
