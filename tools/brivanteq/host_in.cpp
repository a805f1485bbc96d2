#include "host_in.hpp"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

#include "pb/pb_string.h"

namespace brivanteq {

void *loadedLibrary(const char *name)
{
    const std::string base = std::string("libbrivanteq-") + name + ".so";
    void *lib = dlopen((base + ".4").c_str(), RTLD_LAZY | RTLD_NOLOAD);
    return lib ? lib : dlopen(base.c_str(), RTLD_LAZY | RTLD_NOLOAD);
}

bool bindSymbols(std::initializer_list<Symbol> symbols, std::string &error)
{
    for (const auto &s : symbols) {
        void *f = dlsym(s.lib, s.name);
        if (!f) {
            error = std::string("the modules lack ") + s.name;
            return false;
        }
        *static_cast<void **>(s.slot) = f;
    }
    return true;
}

bool bindStackApi(StackApi &api, std::string &error)
{
    api.in = loadedLibrary("in");
    api.cs = loadedLibrary("cs");
    api.tr = loadedLibrary("tr");
    if (!api.in || !api.cs || !api.tr) {
        error = "the in module is not loaded";
        return false;
    }
    return bindSymbols({{api.in, "inOptionsCreate", &api.optionsCreate},
                        {api.in, "inStackCreate", &api.stackCreate},
                        {api.in, "inStackSort", &api.stackSort},
                        {api.in, "inAddressTryCreateFromString", &api.addressTryCreateFromString},
                        {api.cs, "csConfigurationTryLoadFile", &api.csTryLoadFile},
                        {api.cs, "csConfigurationObjectCstr", &api.csObject},
                        {api.cs, "csConfigurationClear", &api.csClear},
                        {api.tr, "trStreamCreateCstr", &api.streamCreate},
                        {api.tr, "trAnchorCreate", &api.anchorCreate},
                        {api.tr, "trMemoryStreamId", &api.streamId},
                        {api.tr, "trMemoryStreamChildrenLength", &api.childrenLength},
                        {api.tr, "trMemoryStreamChildAt", &api.childAt},
                        {api.tr, "trMemoryStreamTexts", &api.streamTexts}},
                       error);
}

bool parseStackArgs(int argc, char **argv, int first, const char *optionStart, std::initializer_list<ValueOption> own,
                    StackArgs &args)
{
    const size_t startLength = std::strlen(optionStart);
    for (int i = first; i < argc; ++i) {
        const ValueOption *option = nullptr;
        for (const auto &o : own)
            if (!std::strcmp(argv[i], o.name))
                option = &o;
        if (!std::strcmp(argv[i], "--config") && i + 1 < argc) {
            args.config = argv[++i];
        } else if (!std::strcmp(argv[i], "--stack") && i + 1 < argc) {
            args.stackName = argv[++i];
        } else if (option && i + 1 < argc) {
            const char *value = argv[++i];
            if (option->text) {
                *option->text = value;
            } else {
                char *end = nullptr;
                *option->number = std::strtoll(value, &end, 10);
                if (!end || *end || *option->number < 0)
                    return false;
            }
        } else if (!std::strncmp(argv[i], optionStart, startLength)) {
            return false;
        } else {
            args.words.push_back(argv[i]);
        }
    }
    return (args.config != nullptr) == (args.stackName != nullptr);
}

pb::Ref<Obj> configuredStack(const StackApi &api, const char *config, const char *stackName, const char *prefix)
{
    PB_STRING *why = nullptr;
    if (!api.csTryLoadFile(config, &why)) {
        printError(text(why));
        pbObjRelease(why);
        api.csClear();
        return {};
    }
    pb::Ref<Obj> stack(api.csObject(stackName));
    if (!stack || pbObjSort(stack.get()) != api.stackSort()) {
        printError(std::string(prefix) + "the configuration has no IN_STACK named " + stackName);
        api.csClear();
        return {};
    }
    return stack;
}

std::string textOf(const void *obj)
{
    pb::Ref<PB_STRING> s(pbObjToString(obj));
    return text(s.get());
}

} // namespace brivanteq
