// The DNS part of the network test rig, for test binaries run under netns_launch.sh: inside the test
// case's own namespaces a veth pair with 198.51.100.1/24 and 2001:db8:1::1/64 (so the system resolver
// asks for both families), a resolv.conf bind-mounted over /etc/resolv.conf that points at 127.0.0.1,
// dnsmasq on 127.0.0.1 and ::1 with the test zone zone.test, and the fault server
// (dns_fault_server.py) on 127.0.0.1#5353 that dnsmasq forwards fault.test to. Nothing here ever
// asks the host's resolver. stop() (and the destructor) end both servers by their pids.
//
// zone.test: both (192.0.2.10, 2001:db8::10; PTR for both), alias (CNAME to both), v6only
// (2001:db8::20), xn--bcher-kva ("bücher", 192.0.2.40), twice (192.0.2.50 listed twice), and
// _sip._udp (three SRV records with weights), _none._tcp (SRV without target), _cname._tcp (CNAME
// only), _sip._tcp.srv (SRV to both and v6only, targets that resolve). 192.0.2.99 and 2001:db8:ffff::/48 have no PTR. Every other name in zone.test is NXDOMAIN;
// every name under bench.test is 198.51.100.200 (IPv4 only).
#ifndef DNS_RIG_HPP
#define DNS_RIG_HPP

#include <string>
#include <sys/types.h>

namespace rig {

class DnsRig {
public:
    // Builds everything; check ok() (a failure is already reported to the test).
    DnsRig();
    ~DnsRig();
    bool ok() const { return ok_; }
    // Rewrites the mounted resolv.conf in place (the mount holds the inode).
    void writeResolvConf(const std::string &content);
    // Ends dnsmasq (lookups then time out) or starts it again.
    void stopDnsmasq();
    // dnsmasq's log: one "query[TYPE] NAME from ADDRESS" line per question it was asked.
    std::string queryLog() const;
    bool startDnsmasq();
    // Restarts dnsmasq with the test zone plus these dnsmasq.conf lines (replacing any given before),
    // so that a test can change or add records; false (and a reported failure) if it does not answer.
    bool restartDnsmasqWith(const std::string &lines);
    void stop();

private:
    bool startFaultServer();
    bool ok_ = false;
    bool mounted_ = false;
    pid_t dnsmasq_ = -1; // the shell that guards dnsmasq
    int dnsmasqPipe_ = -1;
    pid_t fault_ = -1;
    std::string dir_;
};

} // namespace rig

#endif
