#include "support/netns_rig.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace rig {

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace

int socketIn(const std::string &ns, int domain, int type, int protocol)
{
    int fd = -1;
    int error = 0;
    std::thread([&] {
        const int nsFd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (nsFd < 0 || ::setns(nsFd, CLONE_NEWNET) != 0) {
            error = errno;
        } else {
            fd = ::socket(domain, type | SOCK_CLOEXEC, protocol);
            error = errno;
        }
        if (nsFd >= 0)
            ::close(nsFd);
    }).join();
    if (fd < 0)
        errno = error;
    return fd;
}

bool netnsReady()
{
    if (geteuid() != 0)
        return false;
    // The launcher mounts a tmpfs on /run: without it `ip netns add` would write on the host.
    std::string out;
    return sh("findmnt -n -o FSTYPE /run", &out, 5) == 0 && out.rfind("tmpfs", 0) == 0;
}

int sh(const std::string &command, std::string *out, int seconds)
{
    const std::string full = "timeout " + std::to_string(seconds) + " sh -c '" + [&] {
        std::string quoted;
        for (char c : command)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted;
    }() + "'";
    FILE *p = popen(full.c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    size_t n;
    std::string text;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    const int status = pclose(p);
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void must(const std::string &command)
{
    std::string out;
    const int status = sh(command + " 2>&1", &out);
    ASSERT_EQ(status, 0) << command << "\n" << out;
}

void addNamespace(const std::string &name)
{
    if (sh("ip netns list | grep -qw " + name) == 0)
        return;
    must("ip netns add " + name);
    must("ip -n " + name + " link set lo up");
}

void addVeth(const std::string &local, const std::string &peer, const std::string &peerNs)
{
    addNamespace(peerNs);
    must("ip link add " + local + " type veth peer name " + peer + " netns " + peerNs);
    must("ip link set " + local + " up");
    must("ip -n " + peerNs + " link set " + peer + " up");
}

void addBridge(const std::string &name)
{
    must("ip link add " + name + " type bridge");
    must("ip link set " + name + " up");
}

void addTap(const std::string &name)
{
    must("ip tuntap add dev " + name + " mode tap");
    must("ip link set " + name + " up");
}

void addMacvlan(const std::string &name, const std::string &parent)
{
    must("ip link add " + name + " link " + parent + " type macvlan mode bridge");
    must("ip link set " + name + " up");
}

void addAddress(const std::string &dev, const std::string &cidr, const std::string &ns)
{
    const std::string ip = ns.empty() ? "ip" : "ip -n " + ns;
    const bool v6 = cidr.find(':') != std::string::npos;
    must(ip + " addr add " + cidr + " dev " + dev + (v6 ? " nodad" : ""));
}

void dropOutgoing(const std::string &dev, const std::string &ns)
{
    const std::string in = ns.empty() ? "" : "ip netns exec " + ns + " ";
    must(in + "tc qdisc replace dev " + dev + " root pfifo limit 0");
}

std::vector<std::string> addresses(const std::string &dev)
{
    // One "address/prefix" per line, without a JSON parser in the test.
    std::string out;
    sh("ip -o addr show dev " + dev + " | awk '{print $4}'", &out);
    std::vector<std::string> r;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            r.push_back(line);
    return r;
}

Capture::Capture(const std::string &ns, const std::string &dev, const std::string &filter,
                 const std::vector<std::string> &fields)
{
    char tmpl[] = "/tmp/rig-capture-XXXXXX";
    if (!mkdtemp(tmpl))
        return;
    dir_ = tmpl;
    out_ = dir_ + "/out.txt";
    const std::string err = dir_ + "/err.txt";
    std::vector<std::string> args = {"ip", "netns", "exec", ns, "tshark", "-n", "-l", "-i", dev, "-f", filter,
                                     "-T", "fields", "-E", "separator=,", "-a", "duration:60"};
    for (const auto &f : fields) {
        args.push_back("-e");
        args.push_back(f);
    }
    pid_ = fork();
    if (pid_ == 0) {
        const int o = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // Ready once tshark reports that its capture process has started (its "Capturing on" comes
    // earlier, before the capture socket exists); bounded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        if (slurp(err).find("Capture started") != std::string::npos)
            return;
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ADD_FAILURE() << "tshark ended: " << slurp(err);
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "tshark did not start: " << slurp(err);
}

namespace {

size_t lineCount(const std::string &text)
{
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

} // namespace

std::vector<std::string> Capture::stop(size_t expectLines)
{
    std::vector<std::string> lines;
    if (pid_ <= 0)
        return lines;
    // tshark prints each packet as it sees it (-l): wait for the lines expected, bounded.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (expectLines && lineCount(slurp(out_)) < expectLines && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid_, SIGINT);
    int status;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    if (lineCount(slurp(out_)) < expectLines)
        ADD_FAILURE() << "capture saw fewer packets than expected; tshark said: " << slurp(dir_ + "/err.txt");
    std::istringstream in(slurp(out_));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

Capture::~Capture()
{
    if (pid_ > 0)
        stop();
    if (!dir_.empty())
        sh("rm -rf " + dir_);
}

} // namespace rig
