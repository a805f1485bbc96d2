// The brivanteq host: global options, then a command or a module name.
//
//   brivanteq [GLOBAL OPTION]... COMMAND [ARGS]...
//   brivanteq [GLOBAL OPTION]... MODULE [ARGS]...     (runs the module's personality)
//
// Commands and global options are plug-ins: each lives in its own source file in this folder (the
// folder's CMakeLists builds every .cpp into the host) and registers itself at static
// initialization:
//
//   namespace {
//   int runConfig(int argc, char **argv) { ... return 0; }   // argv[0] is "config"
//   const bool registered = brivanteq::registerCommand(
//       {"config", "config FILE", "checks a configuration file", runConfig,
//        "Loads FILE, ... Exit status 1 when ..."});   // the last field is optional
//   }
//
//   namespace {
//   bool setClasspath(const char *value, std::string &error) { ...; return true; }
//   const bool registered = brivanteq::registerOption(
//       {"--jvm-classpath", "DIR", "folder of the Java classes", setClasspath});
//   }
//
// Global options come before the command, as "--name VALUE" or "--name=VALUE" (or "--name" alone
// when the option takes no value: its valueName is null and the handler gets null). They are
// handed to their handlers in the order given, before the command runs; a handler that returns
// false stops the host with its error text. A command word that is no registered command is taken
// as a module name. Commands reach the shared module loader through brivanteq::loader() and start
// modules with brivanteq::startModules.
#ifndef BRIVANTEQ_HOST_HPP
#define BRIVANTEQ_HOST_HPP

#include <string>
#include <vector>

#include "pb/pb_module_loader.h"

namespace brivanteq {

using CommandFunc = int (*)(int argc, char **argv);
using OptionFunc = bool (*)(const char *value, std::string &error);

struct Command {
    const char *name;
    const char *usage;      // "config FILE"
    const char *summary;
    CommandFunc run;        // returns the exit code
    // What "help NAME" prints after the usage line and summary: arguments, output and exit codes
    // (may be null; main.cpp then has the text of the commands that predate this field).
    const char *description = nullptr;
};

struct Option {
    const char *name;       // "--jvm-classpath"
    const char *valueName;  // "DIR", or null for an option without a value
    const char *summary;
    OptionFunc handle;
};

// Both return true so that a registration can initialize a static; a second registration of a
// name is a programming error and aborts.
bool registerCommand(const Command &command);
bool registerOption(const Option &option);

const std::vector<Command> &commands();
const std::vector<Option> &options();
const Command *findCommand(const std::string &name);

// The host's loader, made on first use; it stops what it started when the host exits.
PB_MODULE_LOADER *loader();
// Loads the named modules (every present one when names is empty) and starts all loaded modules.
// False with a one-line text in error.
bool startModules(const std::vector<std::string> &names, std::string &error);
// UTF-8 text of a runtime string (empty for null); releases nothing.
std::string text(PB_STRING *s);

// Creates the Java virtual machine that --jvm-classpath or the environment asks for, once; true when
// none is asked for.
bool prepareJvm(std::string &error);
// Whether a virtual machine was created by prepareJvm or --jvm-classpath.
bool jvmPrepared();

// Prints "brivanteq: " and the message on stderr.
void printError(const std::string &message);

} // namespace brivanteq

#endif
