// The libraries as a host sees them: the names they export and the TLS they ask for, read with the
// binutils over the built files.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Library {
    const char *name;
    const char *path;
};

const Library kLibraries[] = {
#include "abi_libraries.inc"
};

// Output of a shell command; status is its exit status (-1 when it could not run).
std::string capture(const std::string &command, int &status)
{
    std::string out;
    status = -1;
    FILE *pipe = popen(("LC_ALL=C " + command + " 2>&1").c_str(), "r");
    if (!pipe)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    int rc = pclose(pipe);
    status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

bool startsWith(const std::string &s, const std::string &prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The C interface of library NAME: NAMEFoo and NAME___foo.
bool isCInterfaceName(const std::string &symbol, const std::string &lib)
{
    if (!startsWith(symbol, lib) || symbol.size() == lib.size())
        return false;
    char next = symbol[lib.size()];
    return (next >= 'A' && next <= 'Z') || startsWith(symbol.substr(lib.size()), "___");
}

TEST(AbiExports, EveryLibraryExportsItsCInterfaceAndNothingElse)
{
    ASSERT_GT(sizeof kLibraries / sizeof kLibraries[0], 0u);
    for (const Library &lib : kLibraries) {
        SCOPED_TRACE(lib.name);
        int status;
        std::string out = capture(std::string("nm -D --defined-only ") + lib.path, status);
        ASSERT_EQ(status, 0) << out;
        std::istringstream lines(out);
        std::string line;
        std::vector<std::string> stray;
        int own = 0;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string value, type, symbol;
            if (!(fields >> value >> type >> symbol))
                continue;
            if (isCInterfaceName(symbol, lib.name))
                ++own;
            else
                stray.push_back(type + " " + symbol);
        }
        EXPECT_GT(own, 0) << "nm listed none of the library's own names:\n" << out;
        std::string list;
        for (const std::string &s : stray)
            list += "  " + s + "\n";
        EXPECT_TRUE(stray.empty()) << "exported beyond the C interface:\n" << list;
    }
}

// Static TLS is a scarce resource of the host: glibc keeps a small surplus for dlopened libraries,
// and a library with any initial-exec TLS needs its whole TLS segment from there.
TEST(AbiTls, EveryLibraryNeedsAtMost64BytesOfTls)
{
    for (const Library &lib : kLibraries) {
        SCOPED_TRACE(lib.name);
        int status;
        std::string headers = capture(std::string("readelf -lW ") + lib.path, status);
        ASSERT_EQ(status, 0) << headers;
        ASSERT_NE(headers.find("Program Headers:"), std::string::npos) << headers;
        unsigned long memSize = 0;
        std::istringstream lines(headers);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string type, offset, virt, phys, fileSize, mem;
            if (fields >> type >> offset >> virt >> phys >> fileSize >> mem && type == "TLS")
                memSize = std::stoul(mem, nullptr, 16);
        }
        EXPECT_LE(memSize, 64u) << "TLS segment MemSiz " << memSize;
    }
}

} // namespace
