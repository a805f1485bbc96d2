// The network test rig. Test binaries that use it run under netns_launch.sh, so each test case starts
// in namespaces of its own (loopback only). Helpers here add links and addresses with iproute2, a
// second namespace for peers, and tshark captures; every command is bounded in time.
// Addresses used inside: 192.0.2.0/24, 198.51.100.0/24, 203.0.113.0/24, 2001:db8::/32 only.
#ifndef NETNS_RIG_HPP
#define NETNS_RIG_HPP

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>
#include <vector>

namespace rig {

// True when the binary runs as root inside the launcher's namespace.
bool netnsReady();
#define RIG_REQUIRE_NETNS()                                                                     \
    do {                                                                                        \
        if (!rig::netnsReady())                                                                 \
            GTEST_SKIP() << "needs root and a fresh network namespace (run under the launcher)"; \
    } while (0)

// Runs a shell command (bounded by timeout(1)); its exit status. out, when given, gets stdout.
int sh(const std::string &command, std::string *out = nullptr, int seconds = 20);
// The same, failing the test when the status is not 0.
void must(const std::string &command);

// A second namespace named name, with loopback up.
void addNamespace(const std::string &name);
// A veth pair: local end here, peer end in namespace peerNs (made when missing); both up.
void addVeth(const std::string &local, const std::string &peer, const std::string &peerNs);
void addBridge(const std::string &name);
void addTap(const std::string &name);
void addMacvlan(const std::string &name, const std::string &parent);
// An address in CIDR form; IPv6 addresses get nodad so they are usable at once. ns empty: here.
void addAddress(const std::string &dev, const std::string &cidr, const std::string &ns = "");

// From now on every packet dev sends is dropped (a root qdisc that holds none), so the host behind
// it falls silent without FIN or RST. ns empty: here.
void dropOutgoing(const std::string &dev, const std::string &ns = "");

// A socket made in namespace ns (a helper thread enters it with setns), usable from any thread: -1
// with errno set on failure.
int socketIn(const std::string &ns, int domain, int type, int protocol = 0);

// The addresses of dev as "address/prefix" texts, from `ip -j addr`.
std::vector<std::string> addresses(const std::string &dev);

// A tshark capture in a namespace, started and ready when the constructor returns; stop() ends it
// by its pid and returns one line per packet with the fields asked for.
class Capture {
public:
    Capture(const std::string &ns, const std::string &dev, const std::string &filter,
            const std::vector<std::string> &fields);
    ~Capture();
    // Waits (bounded) until expectLines packets were printed, then ends tshark.
    std::vector<std::string> stop(size_t expectLines = 0);
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    std::string dir_;
    std::string out_;
};

} // namespace rig

#endif
