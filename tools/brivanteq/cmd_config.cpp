// brivanteq config FILE [--write]: loads a configuration file into the configuration system of the
// started modules (running its migrations and creating every object through its sort backend), then
// prints the normalized configuration and each object's status as one JSON document. --write also
// stores the normalized configuration back into FILE (atomically). A bad file gives a one-line error
// and exit code 1, and nothing is written.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host.hpp"
#include "host_cs.hpp"
#include "host_in.hpp"
#include "pb/pb_ref.hpp"
#include "pb/pb_store.h"

namespace {

using brivanteq::Cs;
using brivanteq::configuredModules;
using brivanteq::findCs;

int runConfig(int argc, char **argv)
{
    const char *file = nullptr;
    bool write = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--write") == 0) {
            write = true;
        } else if (!file && argv[i][0] != '-') {
            file = argv[i];
        } else {
            brivanteq::printError(std::string("config: unexpected argument ") + argv[i]);
            return 2;
        }
    }
    if (!file) {
        brivanteq::printError("usage: brivanteq config FILE [--write]");
        return 2;
    }
    std::string error;
    const std::vector<std::string> modules = configuredModules();
    if (modules.empty()) {
        brivanteq::printError("no module library that uses the configuration system was found");
        return 1;
    }
    if (!brivanteq::startModules(modules, error)) {
        brivanteq::printError(error);
        return 1;
    }
    Cs cs;
    if (!findCs(cs, error)) {
        brivanteq::printError(error);
        return 1;
    }
    if (!brivanteq::loadConfiguration(cs.tryLoadFile, file))
        return 1;
    int code = 0;
    {
        pb::Ref<PB_STORE> out(pbStoreCreate());
        pb::Ref<PB_STORE> configuration(cs.store(0));
        pb::Ref<PB_STORE> status(cs.statusStore());
        pbStoreSetStoreCstr(&out, "configuration", -1, configuration.get());
        pbStoreSetStoreCstr(&out, "status", -1, status.get());
        pb::Ref<PB_STRING> json(pbStoreEncodeJson(out.get(), PB_TRUE));
        std::printf("%s\n", brivanteq::text(json.get()).c_str());
        PB_STRING *why = nullptr;
        if (write && !cs.trySaveFile(file, 0, &why)) {
            brivanteq::printError(brivanteq::text(why));
            pbObjRelease(why);
            code = 1;
        }
    }
    // The objects go while their modules still run.
    cs.clear();
    return code;
}

const bool registered = brivanteq::registerCommand(
    {"config", "config FILE [--write]",
     "loads a configuration file, prints it normalized with each object's status (--write: saves it back)",
     runConfig});

} // namespace
