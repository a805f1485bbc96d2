#include "host_cs.hpp"

#include <dlfcn.h>

#include "host.hpp"
#include "pb/pb_ref.hpp"

namespace brivanteq {

bool findCs(Cs &cs, std::string &error)
{
    void *lib = dlopen("libbrivanteq-cs.so.4", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib)
        lib = dlopen("libbrivanteq-cs.so", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib) {
        error = "no started module uses the configuration system";
        return false;
    }
    const struct {
        const char *name;
        void **slot;
    } symbols[] = {
        {"csConfigurationTryLoadFile", reinterpret_cast<void **>(&cs.tryLoadFile)},
        {"csConfigurationTryLoadStore", reinterpret_cast<void **>(&cs.tryLoadStore)},
        {"csConfigurationTrySaveFile", reinterpret_cast<void **>(&cs.trySaveFile)},
        {"csConfigurationStore", reinterpret_cast<void **>(&cs.store)},
        {"csConfigurationStatusStore", reinterpret_cast<void **>(&cs.statusStore)},
        {"csConfigurationClear", reinterpret_cast<void **>(&cs.clear)},
    };
    for (const auto &s : symbols) {
        *s.slot = dlsym(lib, s.name);
        if (!*s.slot) {
            error = std::string("the configuration system lacks ") + s.name;
            return false;
        }
    }
    return true;
}

std::vector<std::string> configuredModules()
{
    std::vector<std::string> names;
    pb::Ref<PB_MODULE_LOADER> probe(pbModuleLoaderCreate());
    for (PB_INT i = 0; i < pbModuleLoaderKnownModulesLength(); ++i) {
        const char *name = pbModuleLoaderKnownModuleAt(i);
        pb::Ref<PB_STRING> path(pbModuleLoaderFindLibraryCstr(probe.get(), name, -1));
        if (!path || !pbModuleLoaderLoadCstr(probe.get(), name, -1, nullptr))
            continue;
        const PB_MODULE *m = pbModuleLoaderModuleCstr(probe.get(), name, -1);
        const std::string deps = std::string(" ") + m->record->dependencies + " ";
        if (deps.find(" cs ") != std::string::npos)
            names.push_back(name);
    }
    return names;
}

} // namespace brivanteq
