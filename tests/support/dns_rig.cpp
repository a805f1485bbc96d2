#include "support/dns_rig.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/netns_rig.hpp"

namespace rig {

namespace {

const char *const zone = R"(no-resolv
no-hosts
bind-interfaces
listen-address=127.0.0.1,::1
user=root
no-negcache
log-facility=-
log-queries
local=/zone.test/
local=/2.0.192.in-addr.arpa/
local=/f.f.f.f.8.b.d.0.1.0.0.2.ip6.arpa/
address=/bench.test/198.51.100.200
server=/fault.test/127.0.0.1#5353
host-record=both.zone.test,192.0.2.10,2001:db8::10
host-record=v6only.zone.test,2001:db8::20
host-record=xn--bcher-kva.zone.test,192.0.2.40
address=/twice.zone.test/192.0.2.50
address=/twice.zone.test/192.0.2.50
cname=alias.zone.test,both.zone.test
srv-host=_sip._udp.zone.test,a.zone.test,5060,10,60
srv-host=_sip._udp.zone.test,b.zone.test,5060,10,20
srv-host=_sip._udp.zone.test,c.zone.test,5061,5,0
srv-host=_none._tcp.zone.test
cname=_cname._tcp.zone.test,both.zone.test
srv-host=_sip._tcp.srv.zone.test,both.zone.test,5060,10,10
srv-host=_sip._tcp.srv.zone.test,v6only.zone.test,5060,20,10
)";

std::string slurp(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// stdinFd, when given, becomes the child's standard input.
pid_t spawn(const std::vector<std::string> &args, const std::string &out, const std::string &err, int stdinFd = -1)
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        if (stdinFd >= 0)
            dup2(stdinFd, 0);
        // A test that dies (an abort, a signal) takes its servers with it: the destructor never runs.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char *> argv;
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Ends a child by its pid: SIGTERM (unless it was asked to end some other way), then SIGKILL after a
// bound.
void end(pid_t &pid, bool term = true)
{
    if (pid <= 0)
        return;
    if (term)
        kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid = -1;
}

bool exited(pid_t pid)
{
    int status;
    return waitpid(pid, &status, WNOHANG) == pid;
}

} // namespace

DnsRig::DnsRig()
{
    if (!netnsReady()) {
        ADD_FAILURE() << "the DNS rig needs the launcher's namespaces";
        return;
    }
    char tmpl[] = "/tmp/rig-dns-XXXXXX";
    if (!mkdtemp(tmpl)) {
        ADD_FAILURE() << "mkdtemp";
        return;
    }
    dir_ = tmpl;
    addVeth("rigdns0", "rigdns1", "rigdnspeer");
    addAddress("rigdns0", "198.51.100.1/24");
    addAddress("rigdns0", "2001:db8:1::1/64");
    writeResolvConf("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    if (sh("mount --bind " + dir_ + "/resolv.conf /etc/resolv.conf") != 0) {
        ADD_FAILURE() << "cannot bind-mount resolv.conf";
        return;
    }
    mounted_ = true;
    std::ofstream(dir_ + "/dnsmasq.conf") << zone;
    if (!startFaultServer() || !startDnsmasq())
        return;
    ok_ = !::testing::Test::HasFatalFailure();
}

DnsRig::~DnsRig() { stop(); }

void DnsRig::writeResolvConf(const std::string &content)
{
    // Truncates and rewrites the same file: the bind mount refers to its inode.
    std::ofstream f(dir_ + "/resolv.conf", std::ios::out | std::ios::trunc);
    f << content;
}

bool DnsRig::startFaultServer()
{
    const std::string out = dir_ + "/fault.out";
    fault_ = spawn({"/usr/bin/python3", std::string(BRIVANTEQ_SOURCE_DIR) + "/tests/support/dns_fault_server.py",
                    "127.0.0.1", "5353"},
                   out, dir_ + "/fault.err");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (slurp(out).find("ready") != std::string::npos)
            return true;
        if (exited(fault_)) {
            fault_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "fault server did not start: " << slurp(dir_ + "/fault.err");
    return false;
}

bool DnsRig::startDnsmasq()
{
    const std::string err = dir_ + "/dnsmasq.err";
    // dnsmasq changes its credentials, which clears the parent-death signal; a shell that holds the
    // read end of a pipe ends it by its pid once the pipe closes: when stopDnsmasq closes it, or when
    // this process dies.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe";
        return false;
    }
    const std::string guard = "exec 3<&0; /usr/sbin/dnsmasq \"$@\" & d=$!; { read x <&3; kill $d; } & r=$!; "
                              "wait $d; s=$?; kill $r 2>/dev/null; exit $s";
    dnsmasq_ = spawn({"/bin/sh", "-c", guard, "dnsmasq-guard", "--keep-in-foreground", "--pid-file=",
                      "--conf-file=" + dir_ + "/dnsmasq.conf"},
                     dir_ + "/dnsmasq.out", err, pipeFds[0]);
    close(pipeFds[0]);
    dnsmasqPipe_ = pipeFds[1];
    // Ready once it answers for the zone (asked of 127.0.0.1 only, inside this namespace).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string out;
        if (sh("dig @127.0.0.1 +time=1 +tries=1 +short both.zone.test A", &out, 3) == 0 &&
            out.find("192.0.2.10") != std::string::npos)
            return true;
        if (exited(dnsmasq_)) {
            dnsmasq_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "dnsmasq did not start: " << slurp(err);
    return false;
}

void DnsRig::stopDnsmasq()
{
    if (dnsmasqPipe_ >= 0) {
        close(dnsmasqPipe_);
        dnsmasqPipe_ = -1;
    }
    end(dnsmasq_, false);
}

std::string DnsRig::queryLog() const { return dir_.empty() ? std::string() : slurp(dir_ + "/dnsmasq.err"); }

bool DnsRig::restartDnsmasqWith(const std::string &lines)
{
    stopDnsmasq();
    // Each call replaces the lines of the one before: the zone is written afresh.
    std::ofstream(dir_ + "/dnsmasq.conf", std::ios::out | std::ios::trunc) << zone << lines << "\n";
    return startDnsmasq();
}

void DnsRig::stop()
{
    stopDnsmasq();
    end(fault_);
    if (mounted_) {
        sh("umount /etc/resolv.conf");
        mounted_ = false;
    }
    if (!dir_.empty()) {
        sh("rm -rf " + dir_);
        dir_.clear();
    }
}

} // namespace rig
