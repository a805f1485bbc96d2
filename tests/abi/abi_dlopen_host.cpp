// A host that has used most of its static TLS surplus on another plug-in, then dlopens each of our
// module libraries and calls into them, as the product does.
// Usage: abi_dlopen_host HOG_LIBRARY [MODULE_NAME MODULE_LIBRARY]...
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "pb/pb_module.h"

namespace {

int failures = 0;

void fail(const std::string &what)
{
    std::printf("FAIL %s\n", what.c_str());
    ++failures;
}

struct Runtime {
    PB_STRING *(*stringCreate)(const char *, PB_INT);
    PB_INT (*stringLength)(PB_STRING *);
    PB_INT (*charsetFromName)(const char *, PB_INT);
    PB_STRING *(*bytesToString)(PB_INT, const void *, PB_INT);
    void (*objFree)(PB_OBJ *);
};

template <class F> bool bind(void *handle, const char *name, F &slot)
{
    slot = reinterpret_cast<F>(dlsym(handle, name));
    if (!slot)
        fail(std::string("no ") + name + ": " + dlerror());
    return slot != nullptr;
}

// Objects through the per-thread object cache and a conversion through the per-thread iconv cache;
// every object here has one reference, so freeing it is its release.
bool useRuntime(const Runtime &rt)
{
    for (int i = 0; i < 200; ++i) {
        PB_STRING *s = rt.stringCreate("abc", -1);
        if (!s || rt.stringLength(s) != 3)
            return false;
        rt.objFree(reinterpret_cast<PB_OBJ *>(s));
    }
    PB_INT latin1 = rt.charsetFromName("ISO-8859-1", -1);
    PB_STRING *text = rt.bytesToString(latin1, "caf\xe9", 4);
    bool ok = text && rt.stringLength(text) == 4;
    if (text)
        rt.objFree(reinterpret_cast<PB_OBJ *>(text));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: %s HOG_LIBRARY [MODULE_NAME MODULE_LIBRARY]...\n", argv[0]);
        return 2;
    }
    void *hog = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!hog) {
        std::printf("FAIL the host set-up itself: %s\n", dlerror());
        return 1;
    }
    auto touch = reinterpret_cast<int (*)(int)>(dlsym(hog, "abiHogTouch"));
    if (!touch) {
        std::printf("FAIL the host set-up itself: no abiHogTouch\n");
        return 1;
    }
    touch(5);

    void *first = nullptr;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        void *handle = dlopen(argv[i + 1], RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            fail(name + ": " + dlerror());
            continue;
        }
        if (!first)
            first = handle;
        auto moduleFunc = reinterpret_cast<PB_MODULE_FUNC>(dlsym(handle, (name + "Module").c_str()));
        if (!moduleFunc) {
            fail(name + ": no " + name + "Module");
            continue;
        }
        const PB_MODULE *m = moduleFunc();
        if (!m || m->header.kind != PB___OBJ_KIND_MODULE || !m->record || !m->record->moduleName ||
            name != m->record->moduleName)
            fail(name + ": " + name + "Module gives no descriptor of module " + name);
        else
            std::printf("ok %s %s\n", name.c_str(), m->record->moduleVersion ? m->record->moduleVersion : "");
    }

    // The runtime came in as a dependency of the modules; its symbols are found through them.
    if (first) {
        Runtime rt{};
        if (bind(first, "pbStringCreateFromCstr", rt.stringCreate) && bind(first, "pbStringLength", rt.stringLength) &&
            bind(first, "pbCharsetFromNameCstr", rt.charsetFromName) &&
            bind(first, "pbCharsetTryConvertBytesToString", rt.bytesToString) &&
            bind(first, "pb___ObjFree", rt.objFree)) {
            if (!useRuntime(rt))
                fail("runtime calls on the main thread");
            // A second thread makes its own caches and frees them when it ends.
            bool threadOk = false;
            std::thread t([&] { threadOk = useRuntime(rt); });
            t.join();
            if (!threadOk)
                fail("runtime calls on a second thread");
        }
    }
    std::printf("%s\n", failures ? "modules failed" : "modules ok");
    return failures ? 1 : 0;
}
