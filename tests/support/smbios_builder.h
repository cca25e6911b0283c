// Crafted SMBIOS tables for the BIOS version tests, and a temporary file holding one
// that MORVANE_SMBIOS_TABLE points at while it lives.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace morvane::test {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// One structure: type, length, handle, the formatted bytes after the header, then the
// string set (each string and its zero, then the extra zero; two zeros when empty).
inline Bytes Structure(uint8_t type, const Bytes& formatted, const std::vector<std::string>& strings) {
    Bytes s{type, static_cast<uint8_t>(4 + formatted.size()), 0x34, 0x12};
    Append(s, formatted);
    for (const std::string& text : strings) {
        for (char c : text) s.push_back(static_cast<uint8_t>(c));
        s.push_back(0);
    }
    if (strings.empty()) s.push_back(0);
    s.push_back(0);
    return s;
}

// A BIOS Information structure (type 0, length 0x12) whose version is string `number`.
inline Bytes Bios(uint8_t number, const std::vector<std::string>& strings) {
    return Structure(0, {0x01, number, 0x00, 0xF0, 0x03, 0x0F, 0x80, 0x98, 0x8B, 0x3F, 0x01, 0x00, 0x11, 0x00},
                     strings);
}

inline Bytes Table(std::initializer_list<Bytes> structures) {
    Bytes table;
    for (const Bytes& s : structures) Append(table, s);
    return table;
}

// A temporary file with the given bytes, named by MORVANE_SMBIOS_TABLE while it lives.
class TableFile {
public:
    explicit TableFile(const Bytes& bytes) {
        char name[] = "/tmp/morvane-smbios-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) throw std::runtime_error("mkstemp");
        path_ = name;
        const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        if (!written) throw std::runtime_error("write");
        ::setenv("MORVANE_SMBIOS_TABLE", path_.c_str(), 1);
    }
    ~TableFile() {
        ::unsetenv("MORVANE_SMBIOS_TABLE");
        ::unlink(path_.c_str());
    }
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace morvane::test
