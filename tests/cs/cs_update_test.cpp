#include "cs_fixture.hpp"

#include <vector>

#include "cs/cs_update.h"
#include "cs/cs_update_backend.h"
#include "cs/cs_update_object.h"
#include "cs/cs_update_objects.h"
#include "pb/pb_module.h"

using namespace cstest;

namespace {

using CsUpdateTest = CsTest;

const PB_MODULE_RECORD migRecord = {2, "brivanteq", "test", 4, 14, 19, "UTC", "", "", "migtest", "Test", "20.0", "", ""};
extern "C" const PB_MODULE migtestModule = {PB___STATIC_HEADER(PB___OBJ_KIND_MODULE), &migRecord, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, {0, 0, 0}};

std::vector<std::string> ran;

// The guard every migration of a module uses: run only while the stored major version is at most
// limit, then record target.
bool guard(CS_UPDATE **u, PB_INT limit, const char *target)
{
    pb::Ref<PB_MODULE_VERSION> v(csUpdateModuleVersion(*u, &migtestModule));
    if (v && pbModuleVersionMajor(v.get()) > limit)
        return false;
    pb::Ref<PB_MODULE_VERSION> t(pbModuleVersionTryCreateFromCstr(target, -1));
    csUpdateSetModuleVersion(u, &migtestModule, t.get());
    return true;
}

// 2013: renames "sizeOld" to "size" in every widget.
void mig2013(CS_UPDATE **u)
{
    if (!guard(u, 2, "3.0"))
        return;
    ran.push_back("2013-01-04");
    pb::Ref<CS_UPDATE_OBJECTS> objs(csUpdateObjectsBySort(*u, &widgetSort));
    for (PB_INT i = 0; i < csUpdateObjectsLength(objs.get()); ++i) {
        pb::Ref<CS_UPDATE_OBJECT> o(csUpdateObjectsObjectAt(objs.get(), i));
        pb::Ref<PB_STORE> cfg(csUpdateObjectConfig(o.get()));
        pb::Ref<PB_STRING> old(pbStoreValueCstr(cfg.get(), "sizeOld", -1));
        if (old) {
            pbStoreSetValueCstr(&cfg, "size", -1, old.get());
            pbStoreDelCstr(&cfg, "sizeOld", -1);
            csUpdateObjectSetConfig(&o, cfg.get());
            pb::Ref<PB_STRING> name(csUpdateObjectsNameAt(objs.get(), i));
            csUpdateSetObject(u, name.get(), o.get());
        }
    }
}

// 2017: doubles the size of the object named "big", once.
void mig2017(CS_UPDATE **u)
{
    if (!guard(u, 7, "8.0"))
        return;
    ran.push_back("2017-10-13");
    pb::Ref<CS_UPDATE_OBJECT> o(csUpdateObjectCstr(*u, "big", -1));
    if (!o)
        return;
    pb::Ref<PB_STORE> cfg(csUpdateObjectConfig(o.get()));
    PB_INT size = 1;
    pbStoreValueIntCstr(cfg.get(), &size, "size", -1);
    pbStoreSetValueIntCstr(&cfg, "size", -1, size * 2);
    csUpdateObjectSetConfig(&o, cfg.get());
    csUpdateSetObjectCstr(u, "big", -1, o.get());
}

// 2015: marks the current store.
void mig2015(CS_UPDATE **u)
{
    if (!guard(u, 4, "5.0"))
        return;
    ran.push_back("2015-06-30");
    pb::Ref<PB_STORE> cur(csUpdateCurrent(*u));
    pbStoreSetValueCstrCstr(&cur, "migrated", -1, "2015", -1);
    csUpdateSetCurrent(u, cur.get());
}

class Migrations : public CsUpdateTest {
protected:
    void SetUp() override
    {
        CsUpdateTest::SetUp();
        ran.clear();
        // Registered out of date order on purpose.
        b2017.reset(csUpdateBackendCreateCstr("2017-10-13", -1, mig2017, &migtestModule));
        b2013.reset(csUpdateBackendCreateCstr("2013-01-04", -1, mig2013, &migtestModule));
        b2015.reset(csUpdateBackendCreateCstr("2015-06-30", -1, mig2015, nullptr));
    }
    pb::Ref<CS_UPDATE_BACKEND> b2013, b2015, b2017;
};

TEST_F(Migrations, RunOnceInDateOrderUnderTheModuleVersionGuard)
{
    const struct {
        const char *stored; // null: no version stored
        std::vector<std::string> expected;
        const char *finalVersion;
    } cases[] = {
        {nullptr, {"2013-01-04", "2015-06-30", "2017-10-13"}, "8.0"},
        {"2.5", {"2013-01-04", "2015-06-30", "2017-10-13"}, "8.0"},
        {"4.0", {"2015-06-30", "2017-10-13"}, "8.0"},
        {"7.0", {"2017-10-13"}, "8.0"},
        {"8.0", {}, "8.0"},
        {"20.0", {}, "20.0"},
    };
    for (const auto &c : cases) {
        ran.clear();
        pb::Ref<CS_UPDATE> u(csUpdateCreate());
        if (c.stored) {
            pb::Ref<PB_MODULE_VERSION> v(pbModuleVersionTryCreateFromCstr(c.stored, -1));
            csUpdateSetModuleVersion(&u, &migtestModule, v.get());
        }
        csUpdateRun(&u);
        EXPECT_EQ(ran, c.expected) << (c.stored ? c.stored : "none");
        pb::Ref<PB_MODULE_VERSION> v(csUpdateModuleVersion(u.get(), &migtestModule));
        ASSERT_TRUE(v);
        EXPECT_EQ(std::to_string(pbModuleVersionMajor(v.get())) + "." + std::to_string(pbModuleVersionMinor(v.get())), c.finalVersion);
        // A second run over the result changes nothing: the guard holds.
        ran.clear();
        csUpdateRun(&u);
        EXPECT_TRUE(ran.empty());
    }
}

TEST_F(Migrations, LoadingAnOldConfigurationMigratesItBeforeCreatingObjects)
{
    PB_STRING *err = nullptr;
    ASSERT_TRUE(csConfigurationTryLoadStore(parse(R"({
        "modules": {"migtest": {"version": "2.0"}, "elsewhere": {"version": "1.5"}},
        "objects": [
            {"name": "big", "sort": "TEST_WIDGET", "config": {"sizeOld": "3"}},
            {"name": "gadget", "sort": "TEST_GADGET", "config": {"sizeOld": "7"}}
        ]
    })").get(), &err)) << text(err);
    EXPECT_EQ(ran, (std::vector<std::string>{"2013-01-04", "2015-06-30", "2017-10-13"}));
    EXPECT_EQ(asWidget(pb::Ref<PB_OBJ>(csConfigurationObjectCstr("big")).get())->size, 6);
    EXPECT_EQ(asWidget(pb::Ref<PB_OBJ>(csConfigurationObjectCstr("gadget")).get())->size, 1); // another sort
    pb::Ref<PB_STORE> whole(csConfigurationStore(0));
    pb::Ref<PB_STORE> modules(pbStoreStoreCstr(whole.get(), "modules", -1));
    // Modules without a backend keep what the migrations left; others are written by their backend.
    EXPECT_EQ(json(modules.get()), R"({"elsewhere":{"version":"1.5"},"migtest":{"version":"8.0"}})");
    pb::Ref<PB_STORE> current(pbStoreStoreCstr(whole.get(), "current", -1));
    EXPECT_EQ(take(pbStoreValueCstr(current.get(), "migrated", -1)), "2015");
}

TEST_F(Migrations, ABareStoredMajorNumberIsThatVersion)
{
    const struct {
        const char *stored;
        std::vector<std::string> expected;
    } cases[] = {
        {"7", {"2017-10-13"}},
        {"8", {}},
        {"2", {"2013-01-04", "2015-06-30", "2017-10-13"}},
        // Not a version at all: as if none were stored.
        {"7x", {"2013-01-04", "2015-06-30", "2017-10-13"}},
        {"-7", {"2013-01-04", "2015-06-30", "2017-10-13"}},
        {"", {"2013-01-04", "2015-06-30", "2017-10-13"}},
        {"99999999999999999999", {"2013-01-04", "2015-06-30", "2017-10-13"}},
    };
    for (const auto &c : cases) {
        ran.clear();
        PB_STRING *err = nullptr;
        const std::string config = std::string(R"({"modules": {"migtest": {"version": ")") + c.stored + R"("}}})";
        ASSERT_TRUE(csConfigurationTryLoadStore(parse(config.c_str()).get(), &err)) << text(err);
        EXPECT_EQ(ran, c.expected) << c.stored;
    }
}

// A migration that rewrites objects of a sort that no backend here provides.
void migForeign(CS_UPDATE **u)
{
    pb::Ref<CS_UPDATE_OBJECTS> objs(csUpdateObjectsBySortNameCstr(*u, "OTHER_STACK", -1));
    for (PB_INT i = 0; i < csUpdateObjectsLength(objs.get()); ++i) {
        pb::Ref<CS_UPDATE_OBJECT> o(csUpdateObjectsObjectAt(objs.get(), i));
        pb::Ref<PB_STORE> cfg(csUpdateObjectConfig(o.get()));
        pb::Ref<PB_STORE> key(pbStoreStoreCstr(cfg.get(), "rsaKey", -1));
        if (!key)
            continue;
        pbStoreSetStoreCstr(&cfg, "key", -1, key.get());
        pbStoreDelCstr(&cfg, "rsaKey", -1);
        csUpdateObjectSetConfig(&o, cfg.get());
        pb::Ref<PB_STRING> name(csUpdateObjectsNameAt(objs.get(), i));
        csUpdateSetObject(u, name.get(), o.get());
    }
}

TEST_F(CsUpdateTest, MigrationsRewriteObjectsOfSortsWithoutBackend)
{
    pb::Ref<CS_UPDATE_BACKEND> b(csUpdateBackendCreateCstr("2018-07-03", -1, migForeign, nullptr));
    PB_STRING *err = nullptr;
    ASSERT_TRUE(csConfigurationTryLoadStore(parse(R"({"objects": [
        {"name": "tls", "sort": "OTHER_STACK", "config": {"rsaKey": {"bits": "2048"}, "z": "1"}}
    ]})").get(), &err)) << text(err);
    pb::Ref<PB_STRING> tls(pbStringCreateFromCstr("tls", -1));
    EXPECT_EQ(json(pb::Ref<PB_STORE>(csConfigurationObjectConfig(tls.get(), 0)).get()), R"({"z":"1","key":{"bits":"2048"}})");
    EXPECT_FALSE(pb::Ref<PB_OBJ>(csConfigurationObjectCstr("tls")));
}

TEST_F(Migrations, AReleasedBackendNoLongerRuns)
{
    b2015.reset();
    pb::Ref<CS_UPDATE> u(csUpdateCreate());
    csUpdateRun(&u);
    EXPECT_EQ(ran, (std::vector<std::string>{"2013-01-04", "2017-10-13"}));
    EXPECT_EQ(take(csUpdateBackendDate(b2013.get())), "2013-01-04");
}

TEST(CsUpdate, ObjectsAreSelectedBySortInNameOrderAndCopiedOnWrite)
{
    pb::Ref<CS_UPDATE> u(csUpdateCreate());
    pb::Ref<PB_STRING> w(pbStringCreateFromCstr("TEST_WIDGET", -1)), g(pbStringCreateFromCstr("TEST_GADGET", -1));
    pb::Ref<CS_UPDATE_OBJECT> ow(csUpdateObjectCreate(w.get(), nullptr)), og(csUpdateObjectCreate(g.get(), nullptr));
    csUpdateSetObjectCstr(&u, "zeta", -1, ow.get());
    csUpdateSetObjectCstr(&u, "alpha", -1, ow.get());
    csUpdateSetObjectCstr(&u, "mid", -1, og.get());
    pb::Ref<CS_UPDATE> snapshot(pb::retain(u.get()));

    pb::Ref<CS_UPDATE_OBJECTS> widgets(csUpdateObjectsBySortNameCstr(u.get(), "TEST_WIDGET", -1));
    ASSERT_EQ(csUpdateObjectsLength(widgets.get()), 2);
    EXPECT_EQ(take(csUpdateObjectsNameAt(widgets.get(), 0)), "alpha");
    EXPECT_EQ(take(csUpdateObjectsNameAt(widgets.get(), 1)), "zeta");
    EXPECT_EQ(csUpdateObjectsLength(pb::Ref<CS_UPDATE_OBJECTS>(csUpdateObjectsBySort(u.get(), &gadgetSort)).get()), 1);

    csUpdateSetObjectCstr(&u, "zeta", -1, nullptr);
    EXPECT_NE(u.get(), snapshot.get());
    EXPECT_FALSE(pb::Ref<CS_UPDATE_OBJECT>(csUpdateObjectCstr(u.get(), "zeta", -1)));
    EXPECT_TRUE(pb::Ref<CS_UPDATE_OBJECT>(csUpdateObjectCstr(snapshot.get(), "zeta", -1)));

    pb::Ref<PB_STORE> cfg(pbStoreCreate());
    pbStoreSetValueCstrCstr(&cfg, "k", -1, "v", -1);
    pb::Ref<CS_UPDATE_OBJECT> shared(pb::retain(ow.get()));
    csUpdateObjectSetConfig(&shared, cfg.get());
    EXPECT_EQ(json(pb::Ref<PB_STORE>(csUpdateObjectConfig(ow.get())).get()), "{}");
    EXPECT_EQ(json(pb::Ref<PB_STORE>(csUpdateObjectConfig(shared.get())).get()), R"({"k":"v"})");
}

} // namespace
