// The SMBIOS walk and string lookup on their own: the lookup's limits, the choice of
// source, and thousands of random, truncated and mutated tables that must never make
// the walk read or write outside the bytes it was given (run it under ASan).
#include "smbios_builder.h"
#include "smbios_source.h"
#include "smbios_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>

using namespace morvane::test;
using morvane::api::FindBiosVersion;
using morvane::api::GetSmbiosString;
using morvane::api::ReadBiosVersion;
using morvane::api::SmbiosSources;

namespace {

// A heap block of exactly the table's size, so that any read past it is caught.
class ExactCopy {
public:
    explicit ExactCopy(const Bytes& bytes) : size_(bytes.size()), data_(new uint8_t[std::max<std::size_t>(size_, 1)]) {
        std::copy(bytes.begin(), bytes.end(), data_.get());
    }
    std::span<const uint8_t> span() const { return {data_.get(), size_}; }

private:
    std::size_t size_;
    std::unique_ptr<uint8_t[]> data_;
};

// Runs the walk into a buffer of `size` bytes inside a larger guarded block and checks
// that nothing was written outside it and that a success left a terminated string.
// Adds the result to `results`.
void WalkChecked(const Bytes& table, int32_t size, std::array<int, 2>& results) {
    const ExactCopy copy(table);
    constexpr std::size_t kGuard = 16;
    std::vector<char> block(kGuard + static_cast<std::size_t>(std::max(size, 0)) + kGuard, '#');
    char* buffer = block.data() + kGuard;
    const uint8_t result = FindBiosVersion(copy.span(), buffer, size);
    ASSERT_LE(result, 1);
    ++results[result];
    const auto untouched = [](auto first, auto last) {
        return std::all_of(first, last, [](char c) { return c == '#'; });
    };
    ASSERT_TRUE(untouched(block.begin(), block.begin() + kGuard));
    ASSERT_TRUE(untouched(block.end() - kGuard, block.end()));
    if (result == 1) {
        const auto end = std::find(buffer, buffer + size, '\0');
        ASSERT_NE(end, buffer + size);
        ASSERT_TRUE(untouched(end + 1, buffer + size));
    } else {
        ASSERT_TRUE(untouched(block.begin(), block.end()));
    }
}

std::string Lookup(uint8_t number, const Bytes& structure) {
    const ExactCopy copy(structure);
    const auto text = GetSmbiosString(number, copy.span());
    return text ? *text : "<none>";
}

}  // namespace

TEST(SmbiosString, Lookup) {
    const Bytes bios = Bios(2, {"A", "BB", "CCC"});
    EXPECT_EQ(Lookup(1, bios), "A");
    EXPECT_EQ(Lookup(3, bios), "CCC");
    EXPECT_EQ(Lookup(4, bios), "");
    EXPECT_EQ(Lookup(0, bios), "");
    EXPECT_EQ(Lookup(1, Bios(1, {})), "");
    // The structure ends before its formatted length, or inside a string: the rest
    // reads as zero.
    EXPECT_EQ(Lookup(1, Bytes{0x00, 0x40, 0x00}), "");
    EXPECT_EQ(Lookup(1, Bytes{0x00, 0x04, 0x00, 0x00, 'X', 'Y'}), "XY");
    EXPECT_EQ(Lookup(2, Bytes{0x00, 0x04, 0x00, 0x00, 'X', 0x00, 'Y'}), "Y");
    EXPECT_EQ(Lookup(1, Bytes{}), "");
    // An empty first string does not end the set; the extra zero does.
    EXPECT_EQ(Lookup(2, Bytes{0x00, 0x04, 0x00, 0x00, 0x00, 'Z', 0x00, 0x00}), "Z");
}

TEST(SmbiosString, Limits) {
    std::vector<std::string> strings(30, "s");
    strings[24] = "twenty-five";
    strings[25] = "twenty-six";
    const Bytes many = Bios(1, strings);
    EXPECT_EQ(Lookup(25, many), "twenty-five");
    EXPECT_EQ(Lookup(26, many), "<none>");
    EXPECT_EQ(Lookup(31, many), "");  // beyond the set
    const Bytes long_first = Bios(1, {std::string(1500, 'x'), "next"});
    EXPECT_EQ(Lookup(1, long_first), "<none>");
    EXPECT_EQ(Lookup(2, long_first), "next");  // a long string is stepped over whole
}

// The raw table is used when it can be read, the attribute only when it cannot, and
// nothing else when no attribute is named.
TEST(SmbiosSource, TableFirstThenAttribute) {
    const TableFile table(Table({Bios(1, {"from-table"})}));
    char name[] = "/tmp/morvane-attribute-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string text = "from-attribute\n";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    const std::string missing = "/tmp/morvane-missing-table";

    char buffer[64] = {};
    ASSERT_EQ(ReadBiosVersion({table.path().c_str(), name}, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "from-table");
    ASSERT_EQ(ReadBiosVersion({missing.c_str(), name}, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "from-attribute");
    EXPECT_EQ(ReadBiosVersion({missing.c_str(), name}, buffer, 14), 0);  // same buffer rules
    EXPECT_EQ(ReadBiosVersion({missing.c_str(), nullptr}, buffer, sizeof buffer), 0);
    EXPECT_EQ(ReadBiosVersion({missing.c_str(), missing.c_str()}, buffer, sizeof buffer), 0);
    ::unlink(name);
}

TEST(SmbiosWalk, EveryTruncationOfARealisticTable) {
    const Bytes table = Table({Structure(0x85, {0x01, 0x02}, {"oem"}), Structure(0x01, Bytes(0x17, 0), {}),
                               Bios(2, {"Vendor", "1.07.3", "01/01/2024"}), Structure(127, {}, {})});
    std::array<int, 2> results{};
    for (std::size_t length = 0; length <= table.size(); ++length) {
        SCOPED_TRACE(length);
        WalkChecked(Bytes(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(length)), 64, results);
    }
    // Cut before the BIOS structure's length byte the walk finds no BIOS structure;
    // from there on the missing rest reads as zero (string number 0 is the empty
    // string), so the walk succeeds.
    const std::size_t bios_length_at = (6 + 5) + (4 + 0x17 + 2) + 1;
    EXPECT_EQ(results[0], static_cast<int>(bios_length_at) + 1);
    EXPECT_EQ(results[1], static_cast<int>(table.size() - bios_length_at));
    WalkChecked(table, 7, results);  // "1.07.3" and its zero fit exactly
    EXPECT_EQ(results[1], static_cast<int>(table.size() - bios_length_at) + 1);
}

TEST(SmbiosWalk, RandomAndMutatedTablesStayInBounds) {
    std::mt19937 random(20240314);
    const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const Bytes realistic = Table({Structure(0x85, {0x01, 0x02}, {"oem"}), Bios(1, {"1.0"}), Structure(127, {}, {})});
    std::array<int, 2> results{};
    for (int round = 0; round < 4000; ++round) {
        SCOPED_TRACE(round);
        Bytes table;
        switch (round % 4) {
        case 0: {  // noise, mostly small bytes so that lengths and zeros are common
            table.resize(below(600));
            for (uint8_t& b : table)
                b = below(4) == 0 ? static_cast<uint8_t>(below(256)) : static_cast<uint8_t>(below(8));
            break;
        }
        case 1: {  // a realistic table with a few bytes changed
            table = realistic;
            for (int k = 0, n = 1 + static_cast<int>(below(4)); k < n; ++k)
                table[below(table.size())] = static_cast<uint8_t>(below(256));
            break;
        }
        case 2: {  // structures with random lengths and string sets, cut anywhere
            while (table.size() < 300) {
                Bytes s{static_cast<uint8_t>(below(3) == 0 ? 0 : below(256)), static_cast<uint8_t>(below(40))};
                for (std::size_t k = 2; k < s[1]; ++k) s.push_back(static_cast<uint8_t>(below(256)));
                for (std::size_t k = below(30); k > 0; --k)
                    s.push_back(below(5) == 0 ? 0 : static_cast<uint8_t>('a' + below(26)));
                Append(table, s);
            }
            table.resize(below(table.size() + 1));
            break;
        }
        default: {  // near the walk's limit: long runs without a pair of zeros
            table.assign(63990 + below(20), 0xFF);
            for (int k = 0; k < 6; ++k) table[below(table.size())] = static_cast<uint8_t>(below(3));
            break;
        }
        }
        const std::array<int32_t, 5> sizes = {-1, 0, 1, static_cast<int32_t>(below(16)), 1000};
        WalkChecked(table, sizes[below(sizes.size())], results);
        if (HasFatalFailure()) return;
        Lookup(static_cast<uint8_t>(below(256)),
               Bytes(table.begin(),
                     table.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(table.size(), 300))));
    }
    // Both outcomes were exercised, not just the early failures.
    EXPECT_GT(results[0], 400);
    EXPECT_GT(results[1], 400);
}
