// brivanteq interfaces [--watch] [--json]: starts the in module and prints every network interface of
// the namespace it runs in, with status, MAC, MTU, speed, addresses and networks (--json: the module
// information store as JSON). --watch then prints each change as it is seen, until SIGINT.
//
// The in library is the one the module loader loaded, so its functions are looked up there.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "host_in.hpp"
#include "host_time.hpp"
#include "pb/pb_barrier.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signalable.h"
#include "pb/pb_store.h"

namespace {

struct In {
    PB_STORE *(*info)(void);
    void (*watchAdd)(PB_SIGNALABLE *);
    void (*watchDel)(PB_SIGNALABLE *);
};

bool findIn(In &in, std::string &error)
{
    void *lib = brivanteq::loadedLibrary("in");
    if (!lib) {
        error = "the in module is not loaded";
        return false;
    }
    if (brivanteq::bindSymbols({{lib, "in___CsModuleInfoFunc", &in.info},
                                {lib, "in___NwUtilInterfacesUpdateAddSignalable", &in.watchAdd},
                                {lib, "in___NwUtilInterfacesUpdateDelSignalable", &in.watchDel}},
                               error))
        return true;
    error = "the in module lacks the interface functions";
    return false;
}

std::string value(PB_STORE *s, const char *key)
{
    pb::Ref<PB_STRING> v(pbStoreValueCstr(s, key, -1));
    return v ? brivanteq::text(v.get()) : std::string();
}

std::string list(PB_STORE *s, const char *key)
{
    pb::Ref<PB_STORE> array(pbStoreStoreCstr(s, key, -1));
    std::string out;
    for (PB_INT i = 0; array && i < pbStoreLength(array.get()); ++i) {
        pb::Ref<PB_STRING> v(pbStoreValueAt(array.get(), i));
        if (v)
            out += (out.empty() ? "" : " ") + brivanteq::text(v.get());
    }
    return out.empty() ? "-" : out;
}

std::string speed(const std::string &bits)
{
    if (bits.empty())
        return "-";
    const long long b = std::atoll(bits.c_str());
    char buf[32];
    if (b >= 1000000000 && b % 1000000000 == 0)
        std::snprintf(buf, sizeof buf, "%lld Gb/s", b / 1000000000);
    else
        std::snprintf(buf, sizeof buf, "%lld Mb/s", b / 1000000);
    return buf;
}

std::string describe(PB_STORE *state)
{
    std::string status = value(state, "status");
    status = status == "IN_NW_INTERFACE_STATUS_UP" ? "up" : status.empty() ? "-" : "down";
    std::string mac = "-";
    pb::Ref<PB_STORE> l2(pbStoreStoreCstr(state, "layer2Addresses", -1));
    if (l2 && pbStoreLength(l2.get()) > 0) {
        pb::Ref<PB_STORE> first(pbStoreStoreAt(l2.get(), 0));
        if (first)
            mac = value(first.get(), "mac");
    }
    const std::string mtu = value(state, "layer2Mtu");
    std::string line = "status " + status + "  mac " + mac + "  mtu " + (mtu.empty() ? "-" : mtu) + "  speed " +
                       speed(value(state, "layer2SpeedTransmit"));
    if (value(state, "end") == "true")
        line += "  (gone)";
    return line + "\n    addresses " + list(state, "layer3UnicastAddresses") + "\n    networks  " +
           list(state, "layer3Networks");
}

// name -> the state's JSON text, from the module information.
std::map<std::string, std::pair<std::string, pb::Ref<PB_STORE>>> snapshot(const In &in)
{
    std::map<std::string, std::pair<std::string, pb::Ref<PB_STORE>>> out;
    pb::Ref<PB_STORE> info(in.info());
    pb::Ref<PB_STORE> array(pbStoreStoreCstr(info.get(), "interfaces", -1));
    for (PB_INT i = 0; array && i < pbStoreLength(array.get()); ++i) {
        pb::Ref<PB_STORE> item(pbStoreStoreAt(array.get(), i));
        pb::Ref<PB_STORE> state(pbStoreStoreCstr(item.get(), "state", -1));
        if (!state)
            continue;
        pb::Ref<PB_STRING> json(pbStoreEncodeJson(state.get(), PB_FALSE));
        out[value(item.get(), "identifier")] = {brivanteq::text(json.get()), state};
    }
    return out;
}

std::string now() { return brivanteq::clockText(); }

std::atomic<bool> interrupted{false};
void onSigint(int) { interrupted = true; }

int runInterfaces(int argc, char **argv)
{
    bool watch = false, json = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--watch"))
            watch = true;
        else if (!std::strcmp(argv[i], "--json"))
            json = true;
        else {
            brivanteq::printError(std::string("interfaces: unknown argument '") + argv[i] + "'");
            return 2;
        }
    }
    In in{};
    if (!brivanteq::startInModule(in, findIn))
        return 1;
    if (json) {
        pb::Ref<PB_STORE> info(in.info());
        pb::Ref<PB_STRING> text(pbStoreEncodeJson(info.get(), PB_TRUE));
        std::printf("%s\n", brivanteq::text(text.get()).c_str());
    }
    auto seen = snapshot(in);
    if (!json)
        for (const auto &[name, s] : seen)
            std::printf("%s: %s\n", name.c_str(), describe(s.second.get()).c_str());
    if (!watch)
        return 0;
    std::fflush(stdout);
    std::signal(SIGINT, onSigint);
    while (!interrupted) {
        pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
        pb::Ref<PB_SIGNALABLE> signalable(pbSignalableCreateWithBarrier(barrier.get()));
        in.watchAdd(signalable.get());
        auto current = snapshot(in);
        for (const auto &[name, s] : current) {
            auto old = seen.find(name);
            if (old == seen.end())
                std::printf("%s new %s: %s\n", now().c_str(), name.c_str(), json ? s.first.c_str() : describe(s.second.get()).c_str());
            else if (old->second.first != s.first)
                std::printf("%s changed %s: %s\n", now().c_str(), name.c_str(), json ? s.first.c_str() : describe(s.second.get()).c_str());
        }
        for (const auto &[name, s] : seen)
            if (!current.count(name))
                std::printf("%s gone %s\n", now().c_str(), name.c_str());
        std::fflush(stdout);
        seen = std::move(current);
        // Short waits, so that SIGINT is seen soon.
        while (!interrupted && !pbBarrierPassTimed(barrier.get(), 200)) {
        }
        in.watchDel(signalable.get());
    }
    return 0;
}

const bool registered = brivanteq::registerCommand(
    {"interfaces", "interfaces [--watch] [--json]", "lists the network interfaces, --watch follows their changes",
     runInterfaces});

} // namespace
