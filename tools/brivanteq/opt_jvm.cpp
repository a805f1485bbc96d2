// Hosting a Java virtual machine for a run (the run command is in cmd_run.cpp).
//
//   brivanteq [--jvm-option OPTION]... --jvm-classpath DIR[:DIR]... COMMAND ...
//       creates the process's virtual machine with that class path before the command runs, so that
//       the j_main module finds it and starts the Java main module. --jvm-option passes one option
//       to the machine ("-Xmx256m", "-Dname=value") and must come before --jvm-classpath. The
//       machine library is found through JAVA_HOME, BRIVANTEQ_JVM_LIBRARY or the java program on
//       the PATH. The host keeps its signal handling (the machine runs with -Xrs).
//
//   Without --jvm-classpath, the settings BRIVANTEQ_JVM_CLASSPATH and BRIVANTEQ_JVM_OPTIONS (options
//   separated by blanks) in the environment create the virtual machine for a run (prepareJvm).
//
// The jvm layer is the one the modules link with, so it is opened where the loader finds module
// libraries rather than linked into the host a second time.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host.hpp"
#include "pb/pb_ref.hpp"

namespace {

using CreateFunc = PB_BOOL (*)(const char *, const char *, const char *const *, PB_INT, PB_STRING **);

std::vector<std::string> &jvmOptions()
{
    static std::vector<std::string> list;
    return list;
}

bool jvmCreated = false;

bool isDirectory(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

CreateFunc findCreate(std::string &error)
{
    pb::Ref<PB_STRING> path(pbModuleLoaderFindLibraryCstr(brivanteq::loader(), "jvm", -1));
    if (!path) {
        pb::Ref<PB_STRING> searched(pbModuleLoaderSearchPath(brivanteq::loader()));
        error = "libbrivanteq-jvm.so not found (searched " + brivanteq::text(searched.get()) + ")";
        return nullptr;
    }
    const std::string file = brivanteq::text(path.get());
    void *lib = ::dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!lib) {
        const char *why = ::dlerror();
        error = "cannot load " + file + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    auto create = reinterpret_cast<CreateFunc>(::dlsym(lib, "jvmModuleTryCreateSingletonCstr"));
    if (!create)
        error = file + " lacks jvmModuleTryCreateSingletonCstr";
    return create;
}

bool addOption(const char *value, std::string &error)
{
    if (jvmCreated) {
        error = "must come before --jvm-classpath";
        return false;
    }
    if (!*value) {
        error = "empty option";
        return false;
    }
    jvmOptions().push_back(value);
    return true;
}

bool setClasspath(const char *value, std::string &error)
{
    if (jvmCreated) {
        error = "the virtual machine exists already";
        return false;
    }
    const std::string classPath = value;
    size_t start = 0;
    while (start <= classPath.size()) {
        size_t end = classPath.find(':', start);
        if (end == std::string::npos)
            end = classPath.size();
        const std::string dir = classPath.substr(start, end - start);
        if (dir.empty() || !isDirectory(dir)) {
            error = "'" + dir + "' is no folder";
            return false;
        }
        start = end + 1;
    }
    CreateFunc create = findCreate(error);
    if (!create)
        return false;
    std::vector<const char *> options;
    for (const std::string &o : jvmOptions())
        options.push_back(o.c_str());
    PB_STRING *why = nullptr;
    bool ok = create(nullptr, classPath.c_str(), options.data(), static_cast<PB_INT>(options.size()), &why);
    if (!ok)
        error = brivanteq::text(why);
    pbObjRelease(why);
    jvmCreated = ok;
    return ok;
}

const bool optionRegistered = brivanteq::registerOption(
    {"--jvm-option", "OPTION", "an option for the Java virtual machine (before --jvm-classpath)", addOption});
const bool classpathRegistered = brivanteq::registerOption(
    {"--jvm-classpath", "DIR", "runs a Java virtual machine with the classes in DIR (folders joined by ':')",
     setClasspath});

// The environment's settings, when there are any; true when there are none.
bool createFromEnvironment(std::string &error)
{
    const char *classPath = std::getenv("BRIVANTEQ_JVM_CLASSPATH");
    if (!classPath || !*classPath)
        return true;
    if (const char *options = std::getenv("BRIVANTEQ_JVM_OPTIONS")) {
        std::istringstream words(options);
        std::string word;
        while (words >> word)
            jvmOptions().push_back(word);
    }
    return setClasspath(classPath, error);
}

} // namespace

namespace brivanteq {

bool jvmPrepared() { return jvmCreated; }

bool prepareJvm(std::string &error)
{
    if (jvmCreated)
        return true;
    if (!createFromEnvironment(error)) {
        error = "BRIVANTEQ_JVM_CLASSPATH: " + error;
        return false;
    }
    return true;
}

} // namespace brivanteq
