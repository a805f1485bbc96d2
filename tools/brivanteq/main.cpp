// Entry point of the host: global options, then the command (see host.hpp).
#include <cstdio>
#include <cstring>
#include <string>

#include "host.hpp"

namespace brivanteq {
void stopModules();
int runModule(int argc, char **argv);
}

namespace {

void printUsage(std::FILE *out)
{
    std::fprintf(out, "usage: brivanteq [GLOBAL OPTION]... COMMAND [ARGS]...\n"
                      "       brivanteq [GLOBAL OPTION]... MODULE [ARGS]...\n\ncommands:\n");
    for (const brivanteq::Command &c : brivanteq::commands())
        std::fprintf(out, "  %-24s %s\n", c.usage ? c.usage : c.name, c.summary ? c.summary : "");
    std::fprintf(out, "  %-24s %s\n", "MODULE [ARGS]", "starts the modules and runs the module as a tool");
    if (!brivanteq::options().empty()) {
        std::fprintf(out, "\nglobal options:\n");
        for (const brivanteq::Option &o : brivanteq::options()) {
            std::string shown = o.name;
            if (o.valueName)
                shown += std::string(" ") + o.valueName;
            std::fprintf(out, "  %-24s %s\n", shown.c_str(), o.summary ? o.summary : "");
        }
    }
}

const brivanteq::Option *findOption(const std::string &name)
{
    for (const brivanteq::Option &o : brivanteq::options())
        if (name == o.name)
            return &o;
    return nullptr;
}

// The long help of the commands registered before Command had a description, by name.
const struct {
    const char *name;
    const char *text;
} builtinDescriptions[] = {
    {"help",
     "Without COMMAND: lists every command and global option. With COMMAND: its usage line, summary\n"
     "and this longer text; for a module name, how the module runs as a tool. Exit status 2 for a\n"
     "name that is neither a command nor a known module."},
    {"modules",
     "Loads every module library that is present (BRIVANTEQ_MODULE_PATH first, then the folders\n"
     "beside the host and the libraries) and prints each module's record: description, versions,\n"
     "build date, company, rights and dependencies. A library that does not load or has a bad\n"
     "descriptor gives one line on stderr and exit status 1; the others are still listed."},
    {"config",
     "Starts the modules that use the configuration system, loads FILE (JSON; migrations run first;\n"
     "numbers and true/false are taken as text, null as absent), creates every object through its\n"
     "sort's backend and prints one JSON document: \"configuration\" (normalized) and \"status\" (each\n"
     "object's sort, whether it was created, and its status store). --write saves the normalized\n"
     "configuration back into FILE (temporary file and rename). A file that does not load gives one\n"
     "line naming the fault, exit status 1, and nothing is written. Example files: examples/config/."},
    {"dns",
     "Asks DNS through an IN stack and prints the answer, one item a line: the addresses followed by\n"
     "\"best ADDRESS\" (the one nearest the stack's address), the names of an address, or SRV records\n"
     "as \"priority weight port target\" in the order of use. The stack has default options, or is the\n"
     "IN_STACK object NAME of the configuration FILE. --timeout bounds the wait in milliseconds (the\n"
     "stack's max block duration otherwise). An address literal answers itself without a server.\n"
     "On failure it prints the reason from the lookup's trace and exits with status 1; a malformed\n"
     "name or address gives exit status 2."},
    {"interfaces",
     "Starts the in module and prints every network interface of the namespace it runs in: status,\n"
     "MAC, MTU, speed, addresses and networks. --json prints the module information store instead.\n"
     "--watch then prints each change as it is seen, until SIGINT or SIGTERM."},
    {"run",
     "Starts the named modules (without names: every present module that uses the configuration\n"
     "system, and j_main when a Java virtual machine is set up), loads the configuration (FILE, or an\n"
     "embedded default with one IN stack of default options), prints \"started: ...\" and then one\n"
     "JSON line per status change of any object: time, object, sort, created and its status store.\n"
     "On SIGTERM or SIGINT, or after --for SECONDS (fractions allowed), it saves FILE back with\n"
     "--write, releases every object (an NW stack reverts its addresses), halts the modules newest\n"
     "first, prints \"halted\" and stops them. A configuration that does not load gives one line\n"
     "naming the fault and exit status 1; bad arguments give exit status 2."},
};

const char *descriptionOf(const brivanteq::Command &c)
{
    if (c.description)
        return c.description;
    for (const auto &d : builtinDescriptions)
        if (std::strcmp(d.name, c.name) == 0)
            return d.text;
    return nullptr;
}

int runHelp(int argc, char **argv)
{
    if (argc == 1) {
        printUsage(stdout);
        return 0;
    }
    if (argc > 2) {
        brivanteq::printError("usage: brivanteq help [COMMAND]");
        return 2;
    }
    const std::string name = argv[1];
    if (const brivanteq::Command *c = brivanteq::findCommand(name)) {
        std::printf("usage: brivanteq [GLOBAL OPTION]... %s\n\n%s\n", c->usage ? c->usage : c->name,
                    c->summary ? c->summary : "");
        if (const char *text = descriptionOf(*c))
            std::printf("\n%s\n", text);
        return 0;
    }
    if (pbModuleLoaderIsKnownModuleCstr(name.c_str(), -1)) {
        std::printf("usage: brivanteq [GLOBAL OPTION]... %s [ARGS]...\n\n"
                    "starts the modules and runs module %s as a tool\n\n"
                    "Loads the module and what it depends on, starts them in order, hands ARGS to the\n"
                    "module's personality and stops the modules in reverse order when it returns; the\n"
                    "exit status is the personality's. A module without a personality gives exit status 2.\n",
                    name.c_str(), name.c_str());
        return 0;
    }
    brivanteq::printError("help: no command or module '" + name + "'");
    return 2;
}

const bool helpRegistered =
    brivanteq::registerCommand({"help", "help [COMMAND]", "shows this text, or a command's full usage", runHelp});

} // namespace

int main(int argc, char **argv)
{
    int i = 1;
    // Global options: everything before the first word that does not begin with "--".
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        std::string word = argv[i];
        if (word == "--help") {
            printUsage(stdout);
            return 0;
        }
        std::string name = word, value;
        bool hasValue = false;
        size_t eq = word.find('=');
        if (eq != std::string::npos) {
            name = word.substr(0, eq);
            value = word.substr(eq + 1);
            hasValue = true;
        }
        const brivanteq::Option *option = findOption(name);
        if (!option) {
            brivanteq::printError("unknown option '" + name + "'");
            return 2;
        }
        if (option->valueName && !hasValue) {
            if (i + 1 >= argc) {
                brivanteq::printError("option '" + name + "' needs a value (" + option->valueName + ")");
                return 2;
            }
            value = argv[++i];
            hasValue = true;
        } else if (!option->valueName && hasValue) {
            brivanteq::printError("option '" + name + "' takes no value");
            return 2;
        }
        std::string error;
        if (!option->handle(option->valueName ? value.c_str() : nullptr, error)) {
            brivanteq::printError(name + ": " + (error.empty() ? std::string("rejected") : error));
            return 2;
        }
    }
    if (i >= argc) {
        printUsage(stderr);
        return 2;
    }
    const brivanteq::Command *command = brivanteq::findCommand(argv[i]);
    int code = command ? command->run(argc - i, argv + i) : brivanteq::runModule(argc - i, argv + i);
    brivanteq::stopModules();
    std::fflush(stdout);
    return code;
}
