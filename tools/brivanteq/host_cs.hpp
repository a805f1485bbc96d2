// The configuration system as the started modules use it: its functions are looked up in the library
// the modules loaded, rather than linked into the host a second time.
#ifndef BRIVANTEQ_HOST_CS_HPP
#define BRIVANTEQ_HOST_CS_HPP

#include <string>
#include <vector>

#include "pb/pb_store.h"

namespace brivanteq {

struct Cs {
    PB_BOOL (*tryLoadFile)(const char *, PB_STRING **);
    PB_BOOL (*tryLoadStore)(PB_STORE *, PB_STRING **);
    PB_BOOL (*trySaveFile)(const char *, PB_INT, PB_STRING **);
    PB_STORE *(*store)(PB_INT);
    PB_STORE *(*statusStore)(void);
    void (*clear)(void);
};

// False with a one-line text when no started module uses the configuration system.
bool findCs(Cs &cs, std::string &error);

// The present modules whose records name the configuration system among their dependencies; a module
// that cannot start here (one that needs a virtual machine) is left out.
std::vector<std::string> configuredModules();

} // namespace brivanteq

#endif
