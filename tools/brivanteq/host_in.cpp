#include "host_in.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

#include "host_cs.hpp"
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

bool startModulesAndBind(Modules modules, const std::function<bool(std::string &)> &bind)
{
    std::string error;
    bool started;
    if (modules == Modules::in) {
        started = startModules({"in"}, error);
    } else {
        Cs cs;
        started = startModules(configuredModules(), error) && findCs(cs, error);
    }
    if (started && bind(error))
        return true;
    printError(error);
    return false;
}

namespace {

// The options are looked at in order; the first of a name counts.
bool parseOptions(int argc, char **argv, int first, const char *optionStart, const ValueOption *begin,
                  const ValueOption *end, std::vector<std::string> &words)
{
    const size_t startLength = std::strlen(optionStart);
    for (int i = first; i < argc; ++i) {
        const ValueOption *option = nullptr;
        const char *value = nullptr;
        for (const ValueOption *o = begin; o != end && !option; ++o) {
            const size_t length = std::strlen(o->name);
            if (!std::strcmp(argv[i], o->name) && i + 1 < argc) {
                option = o;
                value = argv[++i];
            } else if (o->joined && !std::strncmp(argv[i], o->name, length) && argv[i][length] == '=') {
                option = o;
                value = argv[i] + length + 1;
            }
        }
        if (option) {
            if (option->count)
                ++*option->count;
            if (option->text) {
                *option->text = value;
            } else {
                char *stop = nullptr;
                *option->number = std::strtoll(value, &stop, 10);
                if (!stop || *stop || *option->number < 0)
                    return false;
            }
        } else if (!std::strncmp(argv[i], optionStart, startLength)) {
            return false;
        } else {
            words.push_back(argv[i]);
        }
    }
    return true;
}

} // namespace

bool parseArgs(int argc, char **argv, int first, const char *optionStart, std::initializer_list<ValueOption> options,
               std::vector<std::string> &words)
{
    return parseOptions(argc, argv, first, optionStart, options.begin(), options.end(), words);
}

bool parseStackArgs(int argc, char **argv, int first, const char *optionStart, std::initializer_list<ValueOption> own,
                    StackArgs &args)
{
    std::vector<ValueOption> options{{"--config", &args.config}, {"--stack", &args.stackName}};
    options.insert(options.end(), own.begin(), own.end());
    return parseOptions(argc, argv, first, optionStart, options.data(), options.data() + options.size(), args.words) &&
           (args.config != nullptr) == (args.stackName != nullptr);
}

bool loadConfiguration(PB_BOOL (*tryLoadFile)(const char *, PB_STRING **), const char *file)
{
    PB_STRING *why = nullptr;
    if (tryLoadFile(file, &why))
        return true;
    printError(text(why));
    pbObjRelease(why);
    return false;
}

pb::Ref<Obj> configuredObject(const StackApi &api, const char *config, const char *name, const PB_SORT *sort,
                              const std::string &missing)
{
    if (!loadConfiguration(api.csTryLoadFile, config)) {
        api.csClear();
        return {};
    }
    pb::Ref<Obj> object(api.csObject(name));
    if (!object || pbObjSort(object.get()) != sort) {
        printError(missing);
        api.csClear();
        return {};
    }
    return object;
}

pb::Ref<Obj> configuredStack(const StackApi &api, const char *config, const char *stackName, const char *prefix)
{
    return configuredObject(api, config, stackName, api.stackSort(),
                            std::string(prefix) + "the configuration has no IN_STACK named " + stackName);
}

bool splitEndpoint(const std::string &s, PB_INT minPort, Endpoint &endpoint)
{
    std::string portText;
    endpoint.portOnly = false;
    if (!s.empty() && s[0] == '[') {
        const size_t close = s.find("]:");
        if (close == std::string::npos)
            return false;
        endpoint.host = s.substr(1, close - 1);
        portText = s.substr(close + 2);
    } else {
        const size_t colon = s.rfind(':');
        endpoint.portOnly = colon == std::string::npos;
        endpoint.host = endpoint.portOnly ? std::string() : s.substr(0, colon);
        portText = endpoint.portOnly ? s : s.substr(colon + 1);
    }
    // Only the bare port form goes without a host: "[]:5" or ":5" name nothing.
    if (!endpoint.portOnly && endpoint.host.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    const long long p = std::strtoll(portText.c_str(), &end, 10);
    if (portText.empty() || !end || *end || errno || p < minPort || p > 65535)
        return false;
    endpoint.port = p;
    return true;
}

pb::Ref<Obj> addressOf(const StackApi &api, const std::string &text)
{
    pb::Ref<PB_STRING> s(pbStringCreateFromCstr(text.c_str(), -1));
    return pb::Ref<Obj>(api.addressTryCreateFromString(s.get()));
}

std::string textOf(const void *obj)
{
    pb::Ref<PB_STRING> s(pbObjToString(obj));
    return text(s.get());
}

} // namespace brivanteq
