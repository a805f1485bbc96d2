// What the commands over the in module (dns, tcp, udp, mcast, filter, map-static, interfaces) share:
// the in, cs and tr functions they look up in the libraries the module loader loaded, module start,
// their arguments (--config FILE --stack NAME, options of their own, words) and the configured
// objects those name.
#ifndef BRIVANTEQ_HOST_IN_HPP
#define BRIVANTEQ_HOST_IN_HPP

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "host.hpp"
#include "pb/pb_ref.hpp"
#include "pb/pb_vector.h"

namespace brivanteq {

using Obj = PB_OBJ;

// A library the loader loaded ("libbrivanteq-NAME.so", the versioned file first), or null.
void *loadedLibrary(const char *name);

struct Symbol {
    void *lib;
    const char *name;
    void *slot; // a function pointer's address
};

// Fills every slot; false with "the modules lack NAME" at the first name a library lacks.
bool bindSymbols(std::initializer_list<Symbol> symbols, std::string &error);

// The functions every stack command uses; a command's own table derives from it.
struct StackApi {
    void *in, *cs, *tr;
    Obj *(*optionsCreate)(void);
    Obj *(*stackCreate)(Obj *, Obj *);
    const PB_SORT *(*stackSort)(void);
    Obj *(*addressTryCreateFromString)(PB_STRING *);
    PB_BOOL (*csTryLoadFile)(const char *, PB_STRING **);
    Obj *(*csObject)(const char *);
    void (*csClear)(void);
    Obj *(*streamCreate)(const char *, PB_INT);
    Obj *(*anchorCreate)(Obj *, PB_INT);
    PB_INT (*streamId)(Obj *);
    PB_INT (*childrenLength)(PB_INT);
    PB_INT (*childAt)(PB_INT, PB_INT);
    PB_VECTOR *(*streamTexts)(PB_INT);
};

// False with "the in module is not loaded" when in, cs or tr is missing.
bool bindStackApi(StackApi &api, std::string &error);

// Which modules a command starts: the in module alone, or every module that uses the configuration
// system (a configuration file may hold objects of any of them; the configuration system must then
// be loaded).
enum class Modules { in, configured };

// Starts the modules, then runs bind; false after printing why.
bool startModulesAndBind(Modules modules, const std::function<bool(std::string &)> &bind);

// Starts the modules and binds the command's table with bind; false after printing why.
template <class Api>
bool startInModule(Api &api, bool (*bind)(Api &, std::string &), Modules modules = Modules::in)
{
    return startModulesAndBind(modules, [&](std::string &error) { return bind(api, error); });
}

struct StackArgs {
    const char *config = nullptr;
    const char *stackName = nullptr;
    std::vector<std::string> words;
};

// An option that takes the next argument: as it is (text) or as a whole number of at least 0
// (number). count, when given, counts how often the option came; joined also takes "NAME=VALUE".
struct ValueOption {
    const char *name;
    const char **text = nullptr;
    long long *number = nullptr;
    int *count = nullptr;
    bool joined = false;
};

// The arguments from argv[first] on: options take their values, the others are words. False on an
// argument that starts with optionStart and is no option here, or an option without (a good) value.
bool parseArgs(int argc, char **argv, int first, const char *optionStart, std::initializer_list<ValueOption> options,
               std::vector<std::string> &words);

// As parseArgs, with --config and --stack ahead of the command's own options; also false on --config
// without --stack or the reverse.
bool parseStackArgs(int argc, char **argv, int first, const char *optionStart, std::initializer_list<ValueOption> own,
                    StackArgs &args);

// Loads the configuration FILE with tryLoadFile; false after printing why.
bool loadConfiguration(PB_BOOL (*tryLoadFile)(const char *, PB_STRING **), const char *file);

// Loads the configuration FILE and gives its object NAME when that is of sort; null after printing
// why (missing, when there is no such object), with the configuration cleared again.
pb::Ref<Obj> configuredObject(const StackApi &api, const char *config, const char *name, const PB_SORT *sort,
                              const std::string &missing);

// The IN_STACK object NAME of the configuration FILE, as configuredObject (the missing stack as
// "PREFIX" "the configuration has no IN_STACK named NAME").
pb::Ref<Obj> configuredStack(const StackApi &api, const char *config, const char *stackName, const char *prefix);

// "[HOST]:PORT", "HOST:PORT" (split at the last colon) or "PORT" alone (portOnly, no host), with
// PORT a whole number from minPort to 65535.
struct Endpoint {
    std::string host;
    PB_INT port = 0;
    bool portOnly = false;
};

// False on a bracket without "]:", an empty host before the colon, or a bad port.
bool splitEndpoint(const std::string &s, PB_INT minPort, Endpoint &endpoint);

// The address the text names, or null.
pb::Ref<Obj> addressOf(const StackApi &api, const std::string &text);

// The text of an object (not null).
std::string textOf(const void *obj);

} // namespace brivanteq

#endif
