// A configuration file loaded as the host's "config" command loads it: every module library that
// uses the configuration system is loaded and started first, so the load meets the modules' own
// backends (their versions, migrations and information). A load either fails with a message that
// names the file and leaves the configuration as it was, or it succeeds; then the configuration
// saves to a file that loads again, over the loaded one and into an empty one, to the same
// configuration. The modules' information at "current" -> "modules" -> NAME -> "info" is live state
// of this machine (the interfaces), not read from the file, so it is left out of the comparisons.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "cs/cs_configuration.h"
#include "pb/pb_module_loader.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_store.h"
#include "pb/pb_string.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::string folder;
PB_MODULE_LOADER *loader = nullptr;
PB_STORE *empty = nullptr;

PB_STORE *withoutInfo(PB_STORE *configuration)
{
    PB_STORE *s = pbStoreCreateFrom(configuration);
    pb::Ref<PB_STORE> current(pbStoreStoreCstr(s, "current", -1));
    pb::Ref<PB_STORE> modules(current ? pbStoreStoreCstr(current.get(), "modules", -1) : nullptr);
    if (!modules)
        return s;
    for (PB_INT i = 0; i < pbStoreLength(modules.get()); ++i) {
        pb::Ref<PB_STORE> module(pbStoreStoreAt(modules.get(), i));
        if (!module)
            continue;
        pb::Ref<PB_STRING> key(pbStoreKeyAt(modules.get(), i));
        pbStoreDelCstr(&module, "info", -1);
        pbStoreSetStore(&modules, key.get(), module.get());
    }
    pbStoreSetStoreCstr(&current, "modules", -1, modules.get());
    pbStoreSetStoreCstr(&s, "current", -1, current.get());
    return s;
}

PB_STORE *configuration() { return withoutInfo(pb::Ref<PB_STORE>(csConfigurationStore(0)).get()); }

void writeFile(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    check(f != nullptr);
    check(std::fwrite(data, 1, size, f) == size || size == 0);
    check(std::fclose(f) == 0);
}

bool startsWith(PB_STRING *s, const std::string &prefix)
{
    return s && pbStringBeginsWithCstr(s, prefix.c_str(), static_cast<PB_INT>(prefix.size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char dir[] = "/tmp/fuzz-cs-modules-XXXXXX";
    check(mkdtemp(dir) != nullptr);
    folder = dir;
    // The run ends through exit(); the folder goes with it.
    std::atexit([] {
        unlink((folder + "/in.json").c_str());
        unlink((folder + "/saved.json").c_str());
        rmdir(folder.c_str());
    });
    // As the host does: a probe reads the records, and only the modules that use the configuration
    // system are started (one that needs a virtual machine could not start here).
    pb::Ref<PB_MODULE_LOADER> probe(pbModuleLoaderCreate());
    loader = pbModuleLoaderCreate();
    int chosen = 0;
    for (PB_INT i = 0; i < pbModuleLoaderKnownModulesLength(); ++i) {
        const char *name = pbModuleLoaderKnownModuleAt(i);
        pb::Ref<PB_STRING> path(pbModuleLoaderFindLibraryCstr(probe.get(), name, -1));
        if (!path || !pbModuleLoaderLoadCstr(probe.get(), name, -1, nullptr))
            continue;
        const PB_MODULE *m = pbModuleLoaderModuleCstr(probe.get(), name, -1);
        const std::string deps = std::string(" ") + m->record->dependencies + " ";
        if (deps.find(" cs ") == std::string::npos)
            continue;
        check(pbModuleLoaderLoadCstr(loader, name, -1, nullptr));
        ++chosen;
    }
    check(chosen > 0); // else this would test the configuration system alone
    check(pbModuleLoaderStart(loader, nullptr));
    empty = configuration();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = folder + "/in.json", saved = folder + "/saved.json";
    writeFile(path, data, size);
    PB_STRING *error = nullptr;
    if (!csConfigurationTryLoadFile(path.c_str(), &error)) {
        check(startsWith(error, path + ": ") && pbStringLength(error) > static_cast<PB_INT>(path.size()) + 2);
        pbObjRelease(error);
        pb::Ref<PB_STORE> after(configuration());
        check(pbStoreEquals(after.get(), empty)); // a failed load changes nothing
        return 0;
    }
    check(error == nullptr);
    pb::Ref<PB_STORE> loaded(configuration());
    pb::Ref<PB_STORE> status(csConfigurationStatusStore());
    pb::Ref<PB_STORE> objects(pbStoreStoreCstr(loaded.get(), "objects", -1));
    check(objects && pbStoreLength(status.get()) == pbStoreLength(objects.get()));

    check(csConfigurationTrySaveFile(saved.c_str(), 0, nullptr));
    check(csConfigurationTryLoadFile(saved.c_str(), nullptr)); // over the loaded configuration
    pb::Ref<PB_STORE> again(configuration());
    check(pbStoreEquals(loaded.get(), again.get()));
    csConfigurationClear();
    check(csConfigurationTryLoadFile(saved.c_str(), nullptr)); // into an empty one
    pb::Ref<PB_STORE> fresh(configuration());
    check(pbStoreEquals(loaded.get(), fresh.get()));
    csConfigurationClear();
    return 0;
}
