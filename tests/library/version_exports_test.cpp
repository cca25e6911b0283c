// The version exports on crafted SMBIOS tables (named by MORVANE_SMBIOS_TABLE): the
// walk to the BIOS Information structure, the string lookup and the buffer rules.
#include "Morvane.h"
#include "smbios_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>

using namespace morvane::test;

namespace {

const std::vector<std::string> kThreeStrings = {"Morvane Systems", "MV-1.07", "03/14/2024"};

// What Get_BIOS_Version gives for a table, through a 1000-byte buffer.
std::optional<std::string> BiosVersionOf(const Bytes& table) {
    const TableFile file(table);
    std::vector<char> buffer(1000, 'x');
    if (Get_BIOS_Version(buffer.data(), static_cast<int32_t>(buffer.size())) != 1) return std::nullopt;
    return std::string(buffer.data());
}

}  // namespace

TEST(DllVersion, OneZeroAndNothingWithANullPointer) {
    int32_t major = -1, minor = -1;
    Get_DLL_Version(&major, &minor);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);
    major = minor = -1;
    Get_DLL_Version(&major, nullptr);
    Get_DLL_Version(nullptr, &minor);
    Get_DLL_Version(nullptr, nullptr);
    EXPECT_EQ(major, -1);
    EXPECT_EQ(minor, -1);
}

TEST(BiosVersion, TheWalkAndTheLookup) {
    const Bytes oem = Structure(0x85, {0xAA, 0xBB, 0x00, 0x00, 0xCC}, {"OEM text", "more"});
    const Bytes no_strings = Structure(0x01, Bytes(0x17, 0x00), {});  // zeros in the formatted area too
    const std::string longest(999, 'L');
    std::vector<std::string> many;
    for (int i = 1; i <= 26; ++i) many.push_back("s" + std::to_string(i));
    Bytes unterminated = Bios(2, {"Vendor", "1.23"});
    unterminated.erase(unterminated.end() - 2, unterminated.end());  // the file ends inside the last string

    struct Case {
        const char* what;
        Bytes table;
        std::optional<std::string> version;  // nothing: the export returns 0
    };
    const Case cases[] = {
        {"first structure, string 2 of 3", Table({Bios(2, kThreeStrings)}), "MV-1.07"},
        {"string number 0", Table({Bios(0, kThreeStrings)}), ""},
        {"string number beyond the set", Table({Bios(4, kThreeStrings)}), ""},
        {"empty string set", Table({Bios(1, {})}), ""},
        {"OEM structure first", Table({oem, Bios(3, kThreeStrings)}), "03/14/2024"},
        {"structure without strings first", Table({no_strings, Bios(1, kThreeStrings)}), "Morvane Systems"},
        {"second type-0 structure is not read", Table({Bios(1, {"first"}), Bios(1, {"second"})}), "first"},
        {"string ends at the end of the table", unterminated, "1.23"},
        {"999-character string", Table({Bios(1, {longest})}), longest},
        {"1000-character string", Table({Bios(1, {longest + "L"})}), std::nullopt},
        {"25th string", Table({Bios(25, many)}), "s25"},
        {"26th string", Table({Bios(26, many)}), std::nullopt},
        {"empty table", {}, std::nullopt},
        {"all-zero table", Bytes(4096, 0), std::nullopt},
        {"no type-0 structure", Table({oem, Structure(127, {}, {})}), std::nullopt},
        {"type 0 too short for the version number", Bytes{0x00, 0x05, 0x00, 0x00, 0x01, 0x00, 0x00}, std::nullopt},
        {"length past the end", Bytes{0x01, 0xFF, 0x00, 0x00}, std::nullopt},
        {"type 0 cut inside its formatted area", Bytes{0x00, 0x12, 0x00, 0x00, 0x01}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BiosVersionOf(c.table), c.version);
    }
}

// A table of 63999 bytes without a pair of zeros: the first structure has size 0.
TEST(BiosVersion, StructureOfSizeZeroEndsTheWalk) {
    Bytes table(63999, 0xFF);
    table[0] = 0x01;
    table[1] = 0x00;
    EXPECT_EQ(BiosVersionOf(table), std::nullopt);
}

TEST(BiosVersion, TablesOf64000BytesOrMoreAreRefused) {
    Bytes table = Bios(2, kThreeStrings);
    table.resize(63999, 0);
    EXPECT_EQ(BiosVersionOf(table), "MV-1.07");
    table.push_back(0);
    EXPECT_EQ(BiosVersionOf(table), std::nullopt);
}

TEST(BiosVersion, NamedTableMissingMeansNoVersion) {
    ::setenv("MORVANE_SMBIOS_TABLE", "/tmp/morvane-no-such-table", 1);
    char buffer[64] = "unchanged";
    EXPECT_EQ(Get_BIOS_Version(buffer, sizeof buffer), 0);
    char16_t wide[64] = u"unchanged";
    EXPECT_EQ(Get_BIOS_Version_W(wide, 64), 0);
    ::unsetenv("MORVANE_SMBIOS_TABLE");
    EXPECT_STREQ(buffer, "unchanged");
}

TEST(BiosVersion, NarrowBufferRules) {
    const TableFile file(Table({Bios(2, kThreeStrings)}));  // "MV-1.07", 7 characters
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Get_BIOS_Version(buffer, 7), 0);
    EXPECT_EQ(Get_BIOS_Version(buffer, 0), 0);
    EXPECT_EQ(Get_BIOS_Version(buffer, -5), 0);
    EXPECT_EQ(Get_BIOS_Version(nullptr, 16), 0);
    EXPECT_TRUE(std::all_of(buffer, buffer + sizeof buffer, [](char c) { return c == 'x'; }));
    EXPECT_EQ(Get_BIOS_Version(buffer, 8), 1);
    EXPECT_STREQ(buffer, "MV-1.07");
    EXPECT_EQ(buffer[8], 'x');
}

TEST(BiosVersion, WideBufferRules) {
    const TableFile file(Table({Bios(2, kThreeStrings)}));
    char16_t buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), u'x');
    EXPECT_EQ(Get_BIOS_Version_W(buffer, 7), 0);  // the string's length: no room for the zero
    EXPECT_EQ(Get_BIOS_Version_W(buffer, 0), 0);
    EXPECT_EQ(Get_BIOS_Version_W(nullptr, 16), 0);
    EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer), [](char16_t c) { return c == u'x'; }));
    EXPECT_EQ(Get_BIOS_Version_W(buffer, 8), 1);
    EXPECT_EQ(std::u16string(buffer), u"MV-1.07");
    EXPECT_EQ(buffer[8], u'x');
}

// Valid UTF-8 is decoded; any other byte string is taken as Latin-1, byte by byte.
TEST(BiosVersion, WideText) {
    struct Case {
        std::string narrow;
        std::u16string wide;
    };
    const Case cases[] = {
        {"R1.0\xC3\xA9", u"R1.0\u00E9"},  // UTF-8 two-byte form
        {"\xE2\x82\xAC"
         "1",
         u"\u20AC1"},                             // three-byte form
        {"v\xF0\x9F\x98\x80", u"v\U0001F600"},    // four bytes: a surrogate pair
        {"R1.0\xE9", u"R1.0\u00E9"},              // Latin-1 byte
        {"\xC0\x80", u"\u00C0\u0080"},            // overlong form: not UTF-8
        {"\xED\xA0\x80", u"\u00ED\u00A0\u0080"},  // encoded surrogate: not UTF-8
        {"\xC3", u"\u00C3"},                      // cut sequence
        {"\xFF\xFE", u"\u00FF\u00FE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.narrow);
        const TableFile file(Table({Bios(1, {c.narrow})}));
        char16_t buffer[32];
        std::fill(std::begin(buffer), std::end(buffer), u'x');
        ASSERT_EQ(Get_BIOS_Version_W(buffer, static_cast<uint32_t>(c.narrow.size() + 1)), 1);
        EXPECT_EQ(std::u16string(buffer), c.wide);
        char narrow[32];
        ASSERT_EQ(Get_BIOS_Version(narrow, sizeof narrow), 1);
        EXPECT_EQ(std::string(narrow), c.narrow);  // the narrow form is the bytes as stored
    }
}

// Without MORVANE_SMBIOS_TABLE the system's own sources are used; where this runs
// without DMI (a container), the exports report failure.
TEST(BiosVersion, SystemSources) {
    ::unsetenv("MORVANE_SMBIOS_TABLE");
    const bool table = std::ifstream("/sys/firmware/dmi/tables/DMI").good();
    std::ifstream attribute("/sys/class/dmi/id/bios_version");
    char buffer[1000];
    const uint8_t result = Get_BIOS_Version(buffer, sizeof buffer);
    if (table) GTEST_SKIP() << "the raw table is readable here; its content is the machine's own";
    if (!attribute.good()) {
        EXPECT_EQ(result, 0);
        return;
    }
    std::string expected;
    std::getline(attribute, expected);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(std::string(buffer), expected);
}
