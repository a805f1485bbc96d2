// brivanteq udp recv in the peer namespace and udp send here (text and standard input, IPv4 and
// IPv6), and brivanteq mcast recv here fed by udp send from the peer namespace. Every process is
// bounded by timeout and by --count.
#include "in_udp_test_support.hpp"

#include <fstream>
#include <sstream>

namespace {

using namespace udptest;

std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class UdpHost : public Net {
protected:
    void SetUp() override
    {
        Net::SetUp();
        if (IsSkipped())
            return;
        char tmpl[] = "/tmp/udp-host-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir_ = tmpl;
    }
    void TearDown() override
    {
        if (!dir_.empty())
            rig::sh("rm -rf " + dir_);
    }
    // Waits in the shell (bounded) until a UDP socket on port exists in namespace ns ("" = here).
    static std::string waitBound(const std::string &ns, int port)
    {
        const std::string ss = ns.empty() ? "ss -lun" : "ip netns exec " + ns + " ss -lun";
        return "i=0; while [ $i -lt 200 ] && ! " + ss + " | grep -q ':" + std::to_string(port) +
               " '; do sleep 0.05; i=$((i+1)); done; ";
    }
    const std::string host_ = std::string(BRIVANTEQ_BINARY_DIR) + "/bin/brivanteq";
    std::string dir_;
};

TEST_F(UdpHost, SendAndRecvBetweenNamespaces)
{
    struct Case {
        const char *listen, *target, *source;
    };
    for (const Case &c : {Case{"192.0.2.2:7100", "192.0.2.2:7100", "192.0.2.1:"},
                          Case{"[2001:db8::2]:7101", "[2001:db8::2]:7101", "[2001:DB8::1]:"}}) {
        SCOPED_TRACE(c.listen);
        const std::string out = dir_ + "/out.txt", err = dir_ + "/recv.err";
        const int port = std::stoi(std::string(c.listen).substr(std::string(c.listen).rfind(':') + 1));
        const std::string script = "ip netns exec peer timeout 20 " + host_ + " udp recv --count 3 " + c.listen + " >" +
                                   out + " 2>" + err + " & " + waitBound("peer", port) +
                                   "printf 'one\\ntwo\\n' | timeout 20 " + host_ + " udp send " + c.target +
                                   " 2>/dev/null && timeout 20 " + host_ + " udp send " + c.target +
                                   " 'three and more' 2>/dev/null; echo $? >" + dir_ + "/send.rc; wait $!; echo $? >" +
                                   dir_ + "/recv.rc";
        ASSERT_EQ(rig::sh(script, nullptr, 40), 0);
        EXPECT_EQ(slurp(dir_ + "/send.rc"), "0\n");
        EXPECT_EQ(slurp(dir_ + "/recv.rc"), "0\n") << slurp(err);
        std::istringstream lines(slurp(out));
        std::vector<std::string> got;
        for (std::string l; std::getline(lines, l);)
            got.push_back(l);
        ASSERT_EQ(got.size(), 3u) << slurp(out) << slurp(err);
        const char *payloads[] = {"one", "two", "three and more"};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i].rfind(c.source, 0), 0u) << got[i];
            EXPECT_EQ(got[i].substr(got[i].find(' ') + 1), payloads[i]);
        }
        EXPECT_NE(slurp(err).find(std::string("local ") + (c.listen[0] == '[' ? "[2001:DB8::2]:" : "192.0.2.2:")),
                  std::string::npos)
            << slurp(err);
    }
}

TEST_F(UdpHost, SendThroughAConfiguredStack)
{
    rig::addAddress("udp0", "192.0.2.5/24");
    const std::string file = dir_ + "/config.json";
    std::ofstream(file) << R"({"objects": [{"name": "five", "sort": "IN_STACK", "config": {"address": "192.0.2.5"}}]})";
    const int pfd = peerSocket("192.0.2.2", 7300);
    ASSERT_GE(pfd, 0);
    std::string err;
    EXPECT_EQ(rig::sh("timeout 20 " + host_ + " udp send --config " + file + " --stack five 192.0.2.2:7300 configured 2>&1", &err, 30), 0) << err;
    std::string from;
    EXPECT_EQ(recvWithin(pfd, &from), "configured");
    EXPECT_EQ(from.rfind("192.0.2.5:", 0), 0u) << from;
    EXPECT_EQ(rig::sh("timeout 20 " + host_ + " udp send --config " + file + " --stack nosuch 192.0.2.2:7300 x 2>&1", &err, 30), 1);
    EXPECT_NE(err.find("no IN_STACK named nosuch"), std::string::npos) << err;
    EXPECT_EQ(rig::sh("timeout 20 " + host_ + " udp send 192.0.2.2 x 2>/dev/null", nullptr, 30), 2);
    close(pfd);
}

TEST_F(UdpHost, McastRecvGetsTheGroupOnTheNamedInterface)
{
    rig::must("ip netns exec peer ip route add 224.0.0.0/4 dev udp0p");
    const std::string out = dir_ + "/out.txt", err = dir_ + "/recv.err";
    const std::string script = "timeout 20 " + host_ + " mcast recv 239.1.2.3:7200 --interface udp0 --count 2 >" + out +
                               " 2>" + err + " & " + waitBound("", 7200) + "for t in first second; do ip netns exec peer timeout 20 " +
                               host_ + " udp send 239.1.2.3:7200 $t 2>/dev/null; done; wait $!; echo $? >" + dir_ + "/recv.rc";
    ASSERT_EQ(rig::sh(script, nullptr, 60), 0);
    EXPECT_EQ(slurp(dir_ + "/recv.rc"), "0\n") << slurp(err);
    const std::string text = slurp(out);
    EXPECT_NE(text.find(" first\n"), std::string::npos) << text << slurp(err);
    EXPECT_NE(text.find(" second\n"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("192.0.2.", 0), 0u) << text;
    EXPECT_NE(slurp(err).find("joined 239.1.2.3:7200 on udp0"), std::string::npos) << slurp(err);
}

TEST_F(UdpHost, McastRecvEndsWithStatusOneWhenTheInterfaceGoesDown)
{
    const std::string err = dir_ + "/recv.err";
    const std::string script = "timeout 20 " + host_ + " mcast recv 239.1.2.3:7201 --interface udp0 >/dev/null 2>" + err +
                               " & " + waitBound("", 7201) + "ip link set udp0 down; wait $!; echo $? >" + dir_ + "/recv.rc";
    ASSERT_EQ(rig::sh(script, nullptr, 40), 0);
    EXPECT_EQ(slurp(dir_ + "/recv.rc"), "1\n") << slurp(err);
    EXPECT_NE(slurp(err).find("the receiver failed"), std::string::npos) << slurp(err);
}

} // namespace
