// A module for the end-to-end test that `brivanteq run` loads beside in (BRIVANTEQ_MODULE_PATH): it
// holds channels of the objects that the run's configuration created, so that the traffic goes
// through the very stack, QoS stack, filter and map stack the host runs. It does nothing unless
// BRIVANTEQ_E2E_CONTROL (a fifo of commands) and BRIVANTEQ_E2E_LOG (where it writes one line per
// event) are set. Commands, one per line:
//   serve STACK QOS MAP FILTER TCPPORT UDPPORT PCAPFILE
//       a TCP listener and a UDP channel on those objects ("-": none), both tapped into PCAPFILE;
//       every accepted connection and datagram is logged and echoed back with "echo:" in front;
//       each serve adds a set, beside the ones before
//   condition NAME on|off      sets a condition of the configuration
//   close                      ends the channels and the capture file (its records are then on disk)
// The module's halt ends the worker, so SIGTERM of the host ends everything. The loader loads only
// the modules it knows, so the probe stands in for isdn (as the host tests' fixture modules do); it
// is found first through BRIVANTEQ_MODULE_PATH and the test needs nothing of the real one.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cs/cs_configuration.h"
#include "in/filter/in_filter.h"
#include "in/map/in_map_stack.h"
#include "in/pcap/in_pcap_tcp_channel.h"
#include "in/pcap/in_pcap_udp_channel.h"
#include "in/pcap/in_pcap_writer.h"
#include "in/qos/in_qos_stack.h"
#include "in/tcp/in_tcp_channel.h"
#include "in/tcp/in_tcp_channel_listener.h"
#include "in/udp/in_udp_channel.h"
#include "pb/pb_build_info.h"
#include "pb/pb_byte_sink.h"
#include "pb/pb_mem.h"
#include "pb/pb_module.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_string.h"
#include "pb/pb_time.h"
#include "pb/pb_timestamp.h"

namespace {

std::thread worker;
std::atomic<bool> stopping{false};
FILE *logFile = nullptr;

void say(const std::string &line)
{
    if (!logFile)
        return;
    std::fprintf(logFile, "%s\n", line.c_str());
    std::fflush(logFile);
}

std::string textOf(const void *obj)
{
    if (!obj)
        return "none";
    pb::Ref<PB_STRING> s(pbObjToString(obj));
    PB_INT n = 0;
    char *c = pbStringConvertToCstr(s.get(), &n);
    std::string r(c, static_cast<size_t>(n));
    pbMemFree(c);
    return r;
}

template <typename T> pb::Ref<T> objectNamed(const std::string &name)
{
    if (name == "-")
        return pb::Ref<T>();
    return pb::Ref<T>(reinterpret_cast<T *>(csConfigurationObjectCstr(name.c_str())));
}

struct Connection {
    pb::Ref<IN_TCP_CHANNEL> channel;
    pb::Ref<IN_PCAP_TCP_CHANNEL> tap;
    std::string remote;
    bool activeSaid = false;
};

struct Served {
    pb::Ref<IN_TCP_CHANNEL_LISTENER> listener;
    pb::Ref<IN_UDP_CHANNEL> udp;
    pb::Ref<IN_PCAP_WRITER> writer;
    pb::Ref<IN_PCAP_UDP_CHANNEL> udpTap;
    std::vector<Connection> connections;
    bool listenerMappedSaid = false, udpMappedSaid = false;
};

void serve(Served &s, std::istringstream &args)
{
    std::string stackName, qosName, mapName, filterName, pcapPath;
    long tcpPort = 0, udpPort = 0;
    args >> stackName >> qosName >> mapName >> filterName >> tcpPort >> udpPort >> pcapPath;
    auto stack = objectNamed<IN_STACK>(stackName);
    auto qos = objectNamed<IN_QOS_STACK>(qosName);
    auto map = objectNamed<IN_MAP_STACK>(mapName);
    auto filter = objectNamed<IN_FILTER>(filterName);
    say("objects stack=" + textOf(stack.get()) + " qos=" + std::string(qos ? "yes" : "no") +
        " map=" + std::string(map ? "yes" : "no") + " filter=" + std::string(filter ? "yes" : "no"));
    if (!stack)
        return;
    pb::Ref<PB_BYTE_SINK> sink(pbByteSinkTryCreateFileCstr(pcapPath.c_str(), -1, PB_BYTE_SINK_FILE_TRUNCATE));
    if (sink) {
        pb::Ref<PB_TIME> now(pbTimeCreateNow());
        s.writer = pb::Ref<IN_PCAP_WRITER>(inPcapWriterCreate(sink.get(), pbTimestamp(), now.get(), -1));
    }
    say(std::string("pcap ") + (s.writer ? "open" : "failed"));
    s.listener = pb::Ref<IN_TCP_CHANNEL_LISTENER>(
        inTcpChannelListenerTryCreate(stack.get(), qos.get(), map.get(), filter.get(), tcpPort, 0, nullptr));
    if (s.listener) {
        pb::Ref<IN_TCP_ADDRESS> local(inTcpChannelListenerLocalAddress(s.listener.get()));
        say("tcp listening " + textOf(local.get()));
    } else {
        say("tcp listen failed");
    }
    s.udp = pb::Ref<IN_UDP_CHANNEL>(inUdpChannelTryCreate(stack.get(), qos.get(), map.get(), filter.get(), udpPort, 0, nullptr));
    if (s.udp) {
        pb::Ref<IN_UDP_ADDRESS> local(inUdpChannelLocalAddress(s.udp.get()));
        say("udp bound " + textOf(local.get()));
        if (s.writer)
            s.udpTap = pb::Ref<IN_PCAP_UDP_CHANNEL>(inPcapUdpChannelCreate(s.writer.get(), local.get()));
    } else {
        say("udp bind failed");
    }
}

// One pass over everything served: new connections, received bytes and datagrams, ends, mappings.
void pump(Served &s)
{
    static char buf[65536];
    if (s.listener) {
        if (!s.listenerMappedSaid && inTcpChannelListenerMapped(s.listener.get())) {
            s.listenerMappedSaid = true;
            pb::Ref<IN_TCP_ADDRESS> m(inTcpChannelListenerMappedLocalAddress(s.listener.get()));
            say("tcp mapped " + textOf(m.get()));
        }
        for (int i = 0; i < 16; ++i) {
            pb::Ref<IN_TCP_CHANNEL_PROPOSAL> proposal(inTcpChannelListenerListen(s.listener.get()));
            if (!proposal)
                break;
            pb::Ref<IN_TCP_ADDRESS> remote(inTcpChannelProposalRemoteAddress(proposal.get()));
            Connection c;
            c.remote = textOf(remote.get());
            c.channel = pb::Ref<IN_TCP_CHANNEL>(inTcpChannelProposalAccept(proposal.get()));
            say("tcp accepted " + c.remote + (c.channel ? "" : " failed"));
            if (!c.channel)
                continue;
            pb::Ref<IN_TCP_ADDRESS> local(inTcpChannelLocalAddress(c.channel.get()));
            if (s.writer)
                c.tap = pb::Ref<IN_PCAP_TCP_CHANNEL>(inPcapTcpChannelCreate(s.writer.get(), local.get(), remote.get()));
            s.connections.push_back(std::move(c));
        }
    }
    for (auto &c : s.connections) {
        if (!c.channel)
            continue;
        PB_INT n;
        while ((n = inTcpChannelReceiveBytes(c.channel.get(), buf, sizeof buf - 5)) > 0) {
            std::string data(buf, static_cast<size_t>(n));
            say("tcp received " + c.remote + " " + data);
            if (c.tap)
                inPcapTcpChannelReceivedData(c.tap.get(), pbTimestamp(), buf, n);
            const std::string reply = "echo:" + data;
            const PB_INT sent = inTcpChannelSendBytes(c.channel.get(), reply.data(), static_cast<PB_INT>(reply.size()));
            if (c.tap && sent > 0)
                inPcapTcpChannelSentData(c.tap.get(), pbTimestamp(), reply.data(), sent);
        }
        if (inTcpChannelEnd(c.channel.get())) {
            say("tcp end " + c.remote + (inTcpChannelError(c.channel.get()) ? " error" : " orderly"));
            c.channel.reset();
            c.tap.reset();
        }
    }
    if (s.udp) {
        if (!s.udpMappedSaid && inUdpChannelMapped(s.udp.get())) {
            s.udpMappedSaid = true;
            pb::Ref<IN_UDP_ADDRESS> m(inUdpChannelMappedLocalAddress(s.udp.get()));
            say("udp mapped " + textOf(m.get()));
        }
        for (int i = 0; i < 64; ++i) {
            IN_UDP_ADDRESS *from = nullptr;
            PB_INT n = 0;
            if (!inUdpChannelReceiveBytes(s.udp.get(), &from, buf, sizeof buf - 5, &n)) {
                pbObjRelease(from);
                break;
            }
            pb::Ref<IN_UDP_ADDRESS> remote(from);
            std::string data(buf, static_cast<size_t>(n));
            say("udp received " + textOf(remote.get()) + " " + data);
            if (s.udpTap)
                inPcapUdpChannelReceivedData(s.udpTap.get(), pbTimestamp(), remote.get(), buf, n);
            const std::string reply = "echo:" + data;
            inUdpChannelSendBytes(s.udp.get(), remote.get(), reply.data(), static_cast<PB_INT>(reply.size()));
            if (s.udpTap)
                inPcapUdpChannelSentData(s.udpTap.get(), pbTimestamp(), remote.get(), reply.data(),
                                         static_cast<PB_INT>(reply.size()));
        }
    }
}

void run(int control)
{
    std::vector<Served> served;
    std::string pending;
    while (!stopping) {
        // Short bounded waits: the channels are looked at on each pass, and a halt is seen quickly.
        pollfd p{control, POLLIN, 0};
        const int ready = ::poll(&p, 1, 10);
        if (ready > 0) {
            char buf[512];
            const ssize_t n = ::read(control, buf, sizeof buf);
            if (n > 0)
                pending.append(buf, static_cast<size_t>(n));
        }
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            std::istringstream line(pending.substr(0, nl));
            pending.erase(0, nl + 1);
            std::string word;
            line >> word;
            if (word == "serve") {
                served.emplace_back();
                serve(served.back(), line);
            } else if (word == "condition") {
                std::string name, value;
                line >> name >> value;
                csConfigurationSetConditionCstr(name.c_str(), value == "on");
                say("condition " + name + " " + value);
            } else if (word == "close") {
                served.clear();
                say("closed");
            } else if (!word.empty()) {
                say("unknown " + word);
            }
        }
        for (auto &s : served)
            pump(s);
    }
    size_t open = 0;
    for (auto &s : served)
        for (auto &c : s.connections)
            open += c.channel.get() != nullptr;
    served.clear();
    say("halted with " + std::to_string(open) + " connections");
}

PB_BOOL probeStartup()
{
    const char *control = std::getenv("BRIVANTEQ_E2E_CONTROL");
    const char *log = std::getenv("BRIVANTEQ_E2E_LOG");
    if (!control || !log)
        return PB_TRUE;
    logFile = std::fopen(log, "a");
    // Read and write: the fifo then never reports an end when the test's writer closes it.
    const int fd = ::open(control, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (!logFile || fd < 0)
        return PB_FALSE;
    stopping = false;
    worker = std::thread([fd] {
        run(fd);
        ::close(fd);
    });
    say("started");
    return PB_TRUE;
}

void probeHalt()
{
    stopping = true;
    if (worker.joinable())
        worker.join();
}

void probeShutdown()
{
    probeHalt();
    if (logFile)
        std::fclose(logFile);
    logFile = nullptr;
}

PB_MODULE_RECORD_DEFINE(probeRecord, "isdn", "End-to-end probe standing in for isdn", "1.0", "cs in pb tr");

} // namespace

PB_MODULE_DEFINE(probe___module, &probeRecord, probeStartup, probeHalt, probeShutdown, nullptr, nullptr);

extern "C" PB_EXPORT const PB_MODULE *isdnModule(void)
{
    return &probe___module;
}
