// brivanteq run [--config FILE] [--for SECONDS] [--write] [MODULE]...
//   starts the named modules (without names: every present module that uses the configuration system,
//   and j_main when a Java virtual machine is set up), loads the configuration (FILE, migrations
//   first; without --config and with the in module started, an embedded default: one IN stack with
//   default options), prints "started: ..." and then one JSON line per status change of any object:
//   {"time", "object", "sort", "created", "status"}. On SIGTERM or SIGINT, or after --for SECONDS, it
//   saves the configuration back into FILE with --write (atomically), releases every object (an NW
//   stack reverts its changes), halts the started modules that have a halt function, newest first,
//   prints "halted" and stops them. A configuration that does not load gives one line naming the
//   fault and exit status 1.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "host.hpp"
#include "host_cs.hpp"
#include "host_time.hpp"
#include "pb/pb_ref.hpp"
#include "pb/pb_store.h"

namespace {

const char *const defaultConfiguration = R"({"objects": [{"name": "stack", "sort": "IN_STACK", "config": {}}]})";

int stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    // Nothing to do when the pipe is full: a stop is on its way.
    ssize_t n = ::write(stopPipe[1], &byte, 1);
    (void)n;
}

// Prints a line for every object whose status differs from what was printed last.
void printChanges(const brivanteq::Cs &cs, std::map<std::string, std::string> &printed)
{
    pb::Ref<PB_STORE> all(cs.statusStore());
    for (PB_INT i = 0; i < pbStoreLength(all.get()); ++i) {
        pb::Ref<PB_STRING> name(pbStoreKeyAt(all.get(), i));
        pb::Ref<PB_STORE> record(pbStoreStoreAt(all.get(), i));
        if (!record)
            continue;
        pb::Ref<PB_STRING> text(pbStoreEncodeJson(record.get(), PB_FALSE));
        const std::string key = brivanteq::text(name.get());
        const std::string now = brivanteq::text(text.get());
        auto it = printed.find(key);
        if (it != printed.end() && it->second == now)
            continue;
        printed[key] = now;
        pb::Ref<PB_STORE> line(pbStoreCreate());
        pbStoreSetValueCstrCstr(&line, "time", -1, brivanteq::utcTimeText().c_str(), -1);
        pbStoreSetValueCstr(&line, "object", -1, name.get());
        for (const char *field : {"sort", "created"}) {
            pb::Ref<PB_STRING> v(pbStoreValueCstr(record.get(), field, -1));
            if (v)
                pbStoreSetValueCstr(&line, field, -1, v.get());
        }
        pb::Ref<PB_STORE> status(pbStoreStoreCstr(record.get(), "status", -1));
        if (status)
            pbStoreSetStoreCstr(&line, "status", -1, status.get());
        pb::Ref<PB_STRING> json(pbStoreEncodeJson(line.get(), PB_FALSE));
        std::printf("%s\n", brivanteq::text(json.get()).c_str());
    }
    std::fflush(stdout);
}

bool startsWith(const std::string &s, const char *p) { return s.rfind(p, 0) == 0; }

int runRun(int argc, char **argv)
{
    const char *file = nullptr;
    double seconds = -1;
    bool write = false;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--config" && i + 1 < argc) {
            file = argv[++i];
        } else if (a == "--for" && i + 1 < argc) {
            char *end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            if (!end || *end || seconds < 0) {
                brivanteq::printError(std::string("run: --for takes seconds, not '") + argv[i] + "'");
                return 2;
            }
        } else if (a == "--write") {
            write = true;
        } else if (startsWith(a, "--")) {
            brivanteq::printError("run: unknown option '" + a + "'");
            return 2;
        } else {
            names.push_back(a);
        }
    }
    if (write && !file) {
        brivanteq::printError("run: --write needs --config FILE");
        return 2;
    }
    if (::pipe(stopPipe) != 0) {
        brivanteq::printError("cannot make a pipe");
        return 1;
    }
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    std::string error;
    if (!brivanteq::prepareJvm(error)) {
        brivanteq::printError(error);
        return 2;
    }
    if (names.empty()) {
        names = brivanteq::configuredModules();
        if (brivanteq::jvmPrepared())
            names.push_back("j_main");
    }
    if (!brivanteq::startModules(names, error)) {
        brivanteq::printError(error);
        return 1;
    }
    PB_MODULE_LOADER *loader = brivanteq::loader();
    bool inStarted = false;
    std::printf("started:");
    for (PB_INT i = 0; i < pbModuleLoaderStartedLength(loader); ++i) {
        const char *name = pbModuleLoaderStartedAt(loader, i)->record->moduleName;
        inStarted = inStarted || std::strcmp(name, "in") == 0;
        std::printf(" %s", name);
    }
    std::printf("\n");
    std::fflush(stdout);

    brivanteq::Cs cs{};
    const bool haveCs = brivanteq::findCs(cs, error);
    if ((file || inStarted) && !haveCs) {
        brivanteq::printError(error);
        return 1;
    }
    if (haveCs) {
        PB_STRING *why = nullptr;
        bool loaded = true;
        if (file) {
            loaded = cs.tryLoadFile(file, &why);
        } else if (inStarted) {
            pb::Ref<PB_STORE> store(pbStoreTryDecodeJsonCstr(defaultConfiguration, -1, nullptr));
            loaded = cs.tryLoadStore(store.get(), &why);
        }
        if (!loaded) {
            brivanteq::printError(brivanteq::text(why));
            pbObjRelease(why);
            cs.clear();
            return 1;
        }
    }

    // Status changes until a stop signal or the time is up; statuses are looked at every 50 ms.
    std::map<std::string, std::string> printed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    for (;;) {
        if (haveCs)
            printChanges(cs, printed);
        int wait = 50;
        if (seconds >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            wait = left < wait ? static_cast<int>(left) : wait;
        }
        struct pollfd p = {stopPipe[0], POLLIN, 0};
        if (::poll(&p, 1, wait) > 0)
            break;
    }
    int code = 0;
    if (haveCs) {
        PB_STRING *why = nullptr;
        if (write && !cs.trySaveFile(file, 0, &why)) {
            brivanteq::printError(brivanteq::text(why));
            code = 1;
        }
        pbObjRelease(why);
        // The objects go while their modules still run: NW stacks revert what they changed.
        cs.clear();
    }
    for (PB_INT i = pbModuleLoaderStartedLength(loader) - 1; i >= 0; --i) {
        const PB_MODULE *module = pbModuleLoaderStartedAt(loader, i);
        if (module->halt)
            module->halt();
    }
    std::printf("halted\n");
    std::fflush(stdout);
    // The host stops the modules when the command returns.
    return code;
}

const bool runRegistered = brivanteq::registerCommand(
    {"run", "run [--config FILE] [--for SECONDS] [--write] [MODULE]...",
     "runs a configuration: prints status changes, halts and stops on SIGTERM, SIGINT or after --for", runRun});

} // namespace
