// The whole stack end to end. A veth pair joins this test case's namespace (e2e0: 198.51.100.1,
// 2001:db8:1::1) to a peer namespace (e2e1: 198.51.100.2, 2001:db8:1::2, and 203.0.113.2 as a sender
// outside the admitted network). `brivanteq run` runs a configuration with an IN stack on e2e0, a QoS
// stack for voice, a filter admitting only 198.51.100.0/24, a map stack over a static backend and an
// NW stack that puts 192.0.2.53 on svc0 (a second veth) while a condition holds; the probe module it loads holds a
// TCP listener and a UDP channel on those objects, echoes what comes and taps it into a pcap file.
// From the peer: a TCP connection and datagrams (echoed, DSCP 46 on the wire), a sender outside the
// network refused; then the condition turned off reverting the NW address, and SIGTERM ending it all.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/netns_rig.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::string readFile(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Polls cond every 20 ms for at most ms; true as soon as it holds.
bool waitFor(const std::function<bool()> &cond, int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (cond())
            return true;
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

bool hasAddress(const std::string &dev, const std::string &cidr)
{
    for (const auto &a : rig::addresses(dev))
        if (a == cidr)
            return true;
    return false;
}

std::string hex(const std::string &s)
{
    static const char digits[] = "0123456789abcdef";
    std::string r;
    for (unsigned char c : s) {
        r += digits[c >> 4];
        r += digits[c & 15];
    }
    return r;
}

const char *const configuration = R"({
  "conditions": [{"name": "serviceWanted", "value": "true"}],
  "objects": [
    {"name": "stack", "sort": "IN_STACK",
     "config": {"interface": "e2e0", "network": "198.51.100.0/24", "addressVersion": "IN_ADDRESS_VERSION_4"}},
    {"name": "stack6", "sort": "IN_STACK",
     "config": {"interface": "e2e0", "network": "2001:db8:1::/64", "addressVersion": "IN_ADDRESS_VERSION_6"}},
    {"name": "voice", "sort": "IN_QOS_STACK", "config": {"defaults": "IN_QOS_DEFAULTS_VOICE"}},
    {"name": "admitted", "sort": "IN_FILTER",
     "config": {"stackName": "stack", "rebuildInterval": 300,
                "entries": [{"host": "198.51.100.0", "flags": "IN_FILTER_ENTRY_FLAG_ADDRESS", "addressMatchingBits": 24},
                            {"host": "2001:db8:1::", "flags": "IN_FILTER_ENTRY_FLAG_ADDRESS", "addressMatchingBits": 64}]}},
    {"name": "natRules", "sort": "IN_MAP_STATIC_STACK",
     "config": {"host": "203.0.113.7",
                "tcpPortMappings": [{"portRange": {"firstPort": 5060, "count": 2}, "offset": 10000}],
                "udpPortMappings": [{"portRange": {"firstPort": 20000, "count": 1000}, "offset": 10000}]}},
    {"name": "nat", "sort": "IN_MAP_STACK", "config": {"backendStackName": "natRules"}},
    {"name": "serviceAddress", "sort": "IN_NW_STACK",
     "config": {"interfaceIdentifier": "svc0", "csConditionName": "serviceWanted",
                "layer3UnicastAddress": "192.0.2.53", "layer3Network": "192.0.2.0/24"}}
  ]
})";

// The host under test: `brivanteq run --config FILE isdn` (the probe stands in for isdn), its output in files, ended by its pid.
class Host {
public:
    explicit Host(const std::string &dir) : dir_(dir)
    {
        ::mkfifo((dir + "/control").c_str(), 0600);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int o = ::open((dir + "/run.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open((dir + "/run.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(o, 1);
            ::dup2(e, 2);
            ::setenv("BRIVANTEQ_MODULE_PATH", BRIVANTEQ_PROBE_DIR, 1);
            ::setenv("BRIVANTEQ_E2E_CONTROL", (dir + "/control").c_str(), 1);
            ::setenv("BRIVANTEQ_E2E_LOG", (dir + "/probe.log").c_str(), 1);
            const std::string config = dir + "/stack.json";
            ::execl(BRIVANTEQ_HOST, BRIVANTEQ_HOST, "run", "--config", config.c_str(), "isdn", (char *)nullptr);
            ::_exit(127);
        }
    }
    ~Host()
    {
        if (control_ >= 0)
            ::close(control_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    std::string out() const { return readFile(dir_ + "/run.out"); }
    std::string err() const { return readFile(dir_ + "/run.err"); }
    std::string log() const { return readFile(dir_ + "/probe.log"); }
    // Sends a command to the probe (its fifo is open for reading once it logged "started").
    bool command(const std::string &line)
    {
        if (control_ < 0)
            control_ = ::open((dir_ + "/control").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        const std::string text = line + "\n";
        return control_ >= 0 && ::write(control_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    // SIGTERM, then waits (bounded) for the exit; the exit status, or -1 when it did not end in time.
    int terminate(int ms)
    {
        ::kill(pid_, SIGTERM);
        int status = 0;
        const bool ended = waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, ms);
        if (!ended)
            return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
    int control_ = -1;
};

sockaddr_in v4(const char *address, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

sockaddr_in6 v6(const char *address, int port)
{
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET6, address, &a.sin6_addr);
    return a;
}

// A socket in the peer namespace, bound to source, with 5 s bounds on receives and sends.
int peerSocket(int type, const char *source)
{
    const int fd = rig::socketIn("peer", AF_INET, type);
    if (fd < 0)
        return -1;
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in a = v4(source, 0);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The same over IPv6.
int peerSocket6(int type, const char *source)
{
    const int fd = rig::socketIn("peer", AF_INET6, type);
    if (fd < 0)
        return -1;
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in6 a = v6(source, 0);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What one receive gives within timeoutMs: the bytes, "" at the end, "<error>" or "<timeout>".
std::string receive(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return "<timeout>";
    char buf[512];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0)
        return "<error>";
    return std::string(buf, static_cast<size_t>(n));
}

// Processes other than this one whose network namespace is this one's.
std::vector<std::string> otherProcessesHere()
{
    std::string self;
    rig::sh("readlink /proc/self/ns/net", &self);
    std::string out;
    rig::sh("for p in /proc/[0-9]*; do n=$(readlink $p/ns/net 2>/dev/null) || continue; "
            "[ \"$n\" = \"" + self.substr(0, self.find('\n')) + "\" ] && echo ${p#/proc/}; done",
            &out);
    std::vector<std::string> pids;
    std::istringstream in(out);
    const std::string me = std::to_string(::getpid());
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line == me)
            continue;
        // The shell that listed them (and its children) is gone by now; a pid still alive counts.
        if (::access(("/proc/" + line).c_str(), F_OK) == 0)
            pids.push_back(line + ":" + readFile("/proc/" + line + "/comm"));
    }
    return pids;
}

TEST(E2eStack, TrafficThroughConfiguredStackThenConditionOffAndSigterm)
{
    RIG_REQUIRE_NETNS();
    ASSERT_EQ(rig::sh("command -v tshark >/dev/null"), 0) << "tshark is needed to look at the wire";
    rig::addVeth("e2e0", "e2e1", "peer");
    rig::addAddress("e2e0", "198.51.100.1/24");
    rig::addAddress("e2e0", "2001:db8:1::1/64");
    rig::addAddress("e2e1", "198.51.100.2/24", "peer");
    rig::addAddress("e2e1", "2001:db8:1::2/64", "peer");
    rig::addAddress("e2e1", "203.0.113.2/32", "peer");
    rig::must("ip -n peer route add 198.51.100.0/24 dev e2e1 src 198.51.100.2 metric 50");
    rig::must("ip route add 203.0.113.2/32 dev e2e0");
    rig::addVeth("svc0", "svc1", "peer");

    char tmpl[] = "/tmp/e2e-stack-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    {
        std::ofstream(dir + "/stack.json") << configuration;
    }

    rig::Capture wire("peer", "e2e1", "src host 198.51.100.1 and (tcp or udp)",
                      {"ip.dsfield.dscp", "ip.proto", "tcp.len", "udp.length", "ip.dst", "tcp.flags.str"});
    ASSERT_TRUE(wire.started());
    rig::Capture wire6("peer", "e2e1", "src host 2001:db8:1::1 and (tcp or udp)",
                       {"ipv6.tclass.dscp", "ipv6.nxt", "tcp.len", "udp.length"});
    ASSERT_TRUE(wire6.started());

    Host host(dir);
    ASSERT_GT(host.pid(), 0);
    // Up: the stack has its address on e2e0, the NW stack has put its address on svc0.
    ASSERT_TRUE(waitFor([&] { return contains(host.out(), R"("up":"true","items":{"inStackAddress":"198.51.100.1"})") && hasAddress("svc0", "192.0.2.53/24"); }, 10000))
        << "run printed:\n" << host.out() << host.err() << "\nsvc0: " << ::testing::PrintToString(rig::addresses("svc0"));
    ASSERT_TRUE(waitFor([&] { return contains(host.log(), "started"); }, 5000)) << host.log() << host.err();

    const std::string pcap = dir + "/taps.pcap";
    ASSERT_TRUE(host.command("serve stack voice nat admitted 5060 20000 " + pcap));
    ASSERT_TRUE(waitFor([&] { return contains(host.log(), "udp bound") || contains(host.log(), "udp bind failed"); }, 5000))
        << host.log();
    const std::string served = host.log();
    ASSERT_TRUE(contains(served, "objects stack=") && contains(served, "qos=yes map=yes filter=yes")) << served;
    ASSERT_TRUE(contains(served, "tcp listening 198.51.100.1:5060")) << served;
    ASSERT_TRUE(contains(served, "udp bound 198.51.100.1:20000")) << served;
    // The IPv6 stack on the same link, without a map stack (the static backend's host is IPv4).
    const std::string pcap6 = dir + "/taps6.pcap";
    ASSERT_TRUE(host.command("serve stack6 voice - admitted 5060 20000 " + pcap6));
    ASSERT_TRUE(waitFor([&] { return contains(host.log(), "udp bound [2001:DB8:1::1]:20000"); }, 5000)) << host.log();
    ASSERT_TRUE(contains(host.log(), "tcp listening [2001:DB8:1::1]:5060")) << host.log();

    // TCP from the admitted peer: accepted and echoed.
    const int tcp = peerSocket(SOCK_STREAM, "198.51.100.2");
    ASSERT_GE(tcp, 0);
    sockaddr_in server = v4("198.51.100.1", 5060);
    ASSERT_EQ(::connect(tcp, reinterpret_cast<sockaddr *>(&server), sizeof server), 0) << strerror(errno);
    ASSERT_EQ(::send(tcp, "hello-tcp", 9, 0), 9);
    EXPECT_EQ(receive(tcp, 5000), "echo:hello-tcp");

    // UDP from the admitted peer: received with its sender and echoed.
    const int udp = peerSocket(SOCK_DGRAM, "198.51.100.2");
    ASSERT_GE(udp, 0);
    sockaddr_in udpServer = v4("198.51.100.1", 20000);
    for (const char *d : {"hello-udp-1", "hello-udp-2"})
        ASSERT_EQ(::sendto(udp, d, strlen(d), 0, reinterpret_cast<sockaddr *>(&udpServer), sizeof udpServer),
                  static_cast<ssize_t>(strlen(d)));
    EXPECT_EQ(receive(udp, 5000), "echo:hello-udp-1");
    EXPECT_EQ(receive(udp, 5000), "echo:hello-udp-2");

    // A sender outside the admitted network: its connection is closed without an accept, its datagram
    // dropped. A datagram from the admitted peer sent after it shows the channel went past it.
    const int refusedTcp = peerSocket(SOCK_STREAM, "203.0.113.2");
    ASSERT_GE(refusedTcp, 0);
    ASSERT_EQ(::connect(refusedTcp, reinterpret_cast<sockaddr *>(&server), sizeof server), 0) << strerror(errno);
    ::send(refusedTcp, "refused-tcp", 11, MSG_NOSIGNAL);
    const std::string refusedAnswer = receive(refusedTcp, 5000);
    EXPECT_TRUE(refusedAnswer.empty() || refusedAnswer == "<error>") << "refused sender got: " << refusedAnswer;
    const int refusedUdp = peerSocket(SOCK_DGRAM, "203.0.113.2");
    ASSERT_GE(refusedUdp, 0);
    ASSERT_EQ(::sendto(refusedUdp, "refused-udp", 11, 0, reinterpret_cast<sockaddr *>(&udpServer), sizeof udpServer), 11);
    ASSERT_EQ(::sendto(udp, "after", 5, 0, reinterpret_cast<sockaddr *>(&udpServer), sizeof udpServer), 5);
    EXPECT_EQ(receive(udp, 5000), "echo:after");
    EXPECT_EQ(receive(refusedUdp, 300), "<timeout>");
    const std::string traffic = host.log();
    EXPECT_TRUE(contains(traffic, "tcp accepted 198.51.100.2:")) << traffic;
    EXPECT_TRUE(contains(traffic, "tcp received 198.51.100.2:")) << traffic;
    EXPECT_TRUE(contains(traffic, "udp received 198.51.100.2:")) << traffic;
    EXPECT_FALSE(contains(traffic, "203.0.113.2")) << traffic;

    // Mapped addresses where the map stack's wrappers report them: the static backend's host and
    // port plus offset.
    if (contains(traffic, "tcp mapped "))
        EXPECT_TRUE(contains(traffic, "tcp mapped 203.0.113.7:15060")) << traffic;
    else
        std::printf("[   NOTE   ] the TCP listener reported no mapped address\n");
    if (contains(traffic, "udp mapped "))
        EXPECT_TRUE(contains(traffic, "udp mapped 203.0.113.7:30000")) << traffic;
    else
        std::printf("[   NOTE   ] the UDP channel reported no mapped address\n");

    ::close(tcp);
    ASSERT_TRUE(waitFor([&] { return contains(host.log(), "tcp end 198.51.100.2"); }, 5000)) << host.log();

    // IPv6: a connection and a datagram echoed, with traffic class DSCP 46 on data.
    {
        const int tcp6 = peerSocket6(SOCK_STREAM, "2001:db8:1::2");
        ASSERT_GE(tcp6, 0);
        sockaddr_in6 server6 = v6("2001:db8:1::1", 5060);
        ASSERT_EQ(::connect(tcp6, reinterpret_cast<sockaddr *>(&server6), sizeof server6), 0) << strerror(errno);
        ASSERT_EQ(::send(tcp6, "hello-tcp6", 10, 0), 10);
        EXPECT_EQ(receive(tcp6, 5000), "echo:hello-tcp6");
        ::close(tcp6);
        const int udp6 = peerSocket6(SOCK_DGRAM, "2001:db8:1::2");
        ASSERT_GE(udp6, 0);
        sockaddr_in6 udpServer6 = v6("2001:db8:1::1", 20000);
        ASSERT_EQ(::sendto(udp6, "hello-udp6", 10, 0, reinterpret_cast<sockaddr *>(&udpServer6), sizeof udpServer6), 10);
        EXPECT_EQ(receive(udp6, 5000), "echo:hello-udp6");
        ::close(udp6);
        ASSERT_TRUE(waitFor([&] { return contains(host.log(), "tcp end [2001:DB8:1::2]"); }, 5000)) << host.log();
        size_t data6 = 0;
        for (const auto &line : wire6.stop(2)) {
            std::vector<std::string> f;
            std::stringstream ss(line);
            for (std::string part; std::getline(ss, part, ',');)
                f.push_back(part);
            f.resize(4);
            if (f[1] == "17" || (f[1] == "6" && !f[2].empty() && f[2] != "0")) {
                ++data6;
                EXPECT_EQ(f[0], "46") << "IPv6 data without voice marking: " << line;
            }
        }
        EXPECT_EQ(data6, 2u);
    }

    // On the wire, every segment and every datagram the stack sent carries DSCP 46 (expedited
    // forwarding): the listening socket is marked too, so its SYN-ACKs and early acknowledgements are.
    const auto lines = wire.stop(4);
    size_t tcpData = 0, udpData = 0;
    for (const auto &line : lines) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string part; std::getline(ss, part, ',');)
            f.push_back(part);
        f.resize(6);
        const bool data = f[1] == "17" || (f[1] == "6" && !f[2].empty() && f[2] != "0");
        EXPECT_EQ(f[0], "46") << (data ? "data" : "control segment") << " without voice marking: " << line;
        tcpData += f[1] == "6" && data;
        udpData += f[1] == "17";
    }
    EXPECT_GE(tcpData, 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(udpData, 3u) << ::testing::PrintToString(lines);

    // The taps' file, read back by tshark: what the TCP connection and the UDP channel carried.
    ASSERT_TRUE(host.command("close"));
    ASSERT_TRUE(waitFor([&] { return contains(host.log(), "closed"); }, 5000)) << host.log();
    std::string records;
    ASSERT_EQ(rig::sh("tshark -n -r " + pcap + " -T fields -E separator=, -e ip.src -e ip.dst -e tcp.payload -e data.data", &records),
              0) << records;
    EXPECT_TRUE(contains(records, "198.51.100.2,198.51.100.1," + hex("hello-tcp"))) << records;
    EXPECT_TRUE(contains(records, "198.51.100.1,198.51.100.2," + hex("echo:hello-tcp"))) << records;
    EXPECT_TRUE(contains(records, "198.51.100.2,198.51.100.1,," + hex("hello-udp-1"))) << records;
    EXPECT_TRUE(contains(records, "198.51.100.1,198.51.100.2,," + hex("echo:after"))) << records;
    EXPECT_FALSE(contains(records, "203.0.113.2")) << records;

    // The condition off reverts the NW stack's address; on again applies it.
    ASSERT_TRUE(host.command("condition serviceWanted off"));
    EXPECT_TRUE(waitFor([] { return !hasAddress("svc0", "192.0.2.53/24"); }, 5000))
        << ::testing::PrintToString(rig::addresses("svc0"));
    ASSERT_TRUE(host.command("condition serviceWanted on"));
    EXPECT_TRUE(waitFor([] { return hasAddress("svc0", "192.0.2.53/24"); }, 5000));

    // SIGTERM: the host halts and exits 0, the NW address goes, no process stays behind.
    EXPECT_EQ(host.terminate(15000), 0) << host.err();
    const std::string out = host.out();
    EXPECT_TRUE(contains(out, "\nhalted\n")) << out;
    EXPECT_TRUE(contains(host.log(), "halted with 0 connections")) << host.log();
    EXPECT_FALSE(hasAddress("svc0", "192.0.2.53/24")) << ::testing::PrintToString(rig::addresses("svc0"));
    std::vector<std::string> e2e0;
    for (const auto &a : rig::addresses("e2e0"))
        if (a.rfind("fe80:", 0) != 0)
            e2e0.push_back(a);
    EXPECT_EQ(e2e0, (std::vector<std::string>{"198.51.100.1/24", "2001:db8:1::1/64"}));
    EXPECT_TRUE(otherProcessesHere().empty()) << ::testing::PrintToString(otherProcessesHere());
    ::close(udp);
    ::close(refusedTcp);
    ::close(refusedUdp);
    rig::sh("rm -rf " + dir);
}

} // namespace
