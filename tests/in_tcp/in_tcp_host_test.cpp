// brivanteq tcp listen in the peer namespace and tcp connect here move a file byte for byte, and both
// report their signals on standard error.
#include "in_tcp_test_support.hpp"

#include <fstream>
#include <random>
#include <sstream>

namespace {

using namespace tcptest;

std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class TcpHost : public Net {};

TEST_F(TcpHost, ConnectAndListenMoveAFileBetweenNamespaces)
{
    char tmpl[] = "/tmp/tcp-host-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const std::string dir = tmpl;
    std::string content(2 * 1024 * 1024 + 123, '\0');
    std::mt19937 gen(7);
    for (char &c : content)
        c = static_cast<char>(gen());
    {
        std::ofstream f(dir + "/in.bin", std::ios::binary);
        f << content;
    }
    const std::string host = std::string(BRIVANTEQ_BINARY_DIR) + "/bin/brivanteq";
    // The listener's input is a fifo held open until the connect side is done, so that the
    // listener's end of input does not close the connection early; every process is bounded by
    // timeout.
    const std::string script =
        "mkfifo " + dir + "/hold; "
        "ip netns exec peer timeout 20 " + host + " tcp listen 192.0.2.2:7000 <" + dir + "/hold >" + dir + "/out.bin 2>" + dir +
        "/listen.err & exec 3>" + dir + "/hold; "
        "i=0; while [ $i -lt 100 ] && ! ip netns exec peer ss -ltn | grep -q :7000; do sleep 0.05; i=$((i+1)); done; "
        "timeout 20 " + host + " tcp connect 192.0.2.2:7000 <" + dir + "/in.bin >/dev/null 2>" + dir + "/connect.err; "
        "echo $? >" + dir + "/connect.rc; exec 3>&-; wait";
    ASSERT_EQ(rig::sh(script, nullptr, 40), 0);
    EXPECT_EQ(slurp(dir + "/connect.rc"), "0\n") << slurp(dir + "/connect.err");
    const std::string out = slurp(dir + "/out.bin");
    EXPECT_EQ(out.size(), content.size());
    EXPECT_TRUE(out == content);
    const std::string listenErr = slurp(dir + "/listen.err"), connectErr = slurp(dir + "/connect.err");
    EXPECT_NE(listenErr.find(" listening 192.0.2.2:7000\n"), std::string::npos) << listenErr;
    EXPECT_NE(listenErr.find(" connection from 192.0.2.1:"), std::string::npos) << listenErr;
    for (const std::string *err : {&listenErr, &connectErr}) {
        EXPECT_NE(err->find(" active\n"), std::string::npos) << *err;
        EXPECT_NE(err->find(" end\n"), std::string::npos) << *err;
        EXPECT_EQ(err->find(" error "), std::string::npos) << *err;
    }
    EXPECT_NE(connectErr.find(" mapped 192.0.2.1:"), std::string::npos) << connectErr;
    rig::sh("rm -rf " + dir);
}

TEST_F(TcpHost, RefusedConnectPrintsTheReason)
{
    const std::string host = std::string(BRIVANTEQ_BINARY_DIR) + "/bin/brivanteq";
    std::string err;
    const int code = rig::sh("timeout 20 " + host + " tcp connect 192.0.2.2:7001 </dev/null 2>&1 >/dev/null", &err, 30);
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find(" end\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" error "), std::string::npos) << err;
    EXPECT_NE(err.find("Connection refused"), std::string::npos) << err;
}

} // namespace

namespace {

// Endpoints that name no address or no valid port are usage faults (status 2), for either command.
TEST_F(TcpHost, MalformedEndpointsAreUsageFaults)
{
    const std::string host = std::string(BRIVANTEQ_BINARY_DIR) + "/bin/brivanteq";
    const struct {
        const char *command, *endpoint;
    } cases[] = {
        {"connect", "[]:5"},        {"connect", ":5"},        {"connect", "5"},
        {"connect", "192.0.2.2:0"}, {"connect", "[::1]:99999"}, {"connect", "192.0.2.2:"},
        {"connect", "[2001:db8::1"}, {"listen", "[]:5"},       {"listen", ":5"},
        {"listen", "x:5"},
    };
    for (const auto &c : cases) {
        std::string err;
        const int code = rig::sh("timeout 20 " + host + " tcp " + c.command + " '" + c.endpoint + "' </dev/null 2>&1 >/dev/null",
                                 &err, 30);
        EXPECT_EQ(code, 2) << c.command << " " << c.endpoint << ": " << err;
        EXPECT_NE(err.find("usage: brivanteq tcp connect"), std::string::npos) << c.command << " " << c.endpoint << ": " << err;
    }
}

} // namespace
