#include "cs_fixture.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "cs/cs_condition.h"
#include "cs/cs_module_backend.h"
#include "pb/pb_module.h"
#include "pb/pb_vector.h"

using namespace cstest;

namespace {

using CsConfigurationTest = CsTest;

std::string statusOf(const char *name)
{
    pb::Ref<PB_STRING> n(pbStringCreateFromCstr(name, -1));
    pb::Ref<PB_STORE> s(csConfigurationObjectStatus(n.get()));
    return s ? json(s.get()) : "(none)";
}

std::string configJson(PB_INT flags = 0) { return json(pb::Ref<PB_STORE>(csConfigurationStore(flags)).get()); }

std::string loadError(const char *text)
{
    PB_STRING *err = nullptr;
    EXPECT_FALSE(csConfigurationTryLoadStore(parse(text).get(), &err));
    return take(err);
}

TEST_F(CsConfigurationTest, SetObjectCreatesThroughTheBackendAndKeepsTheNormalizedConfig)
{
    // "size" as a non-number falls back to the default: the store does not fail as a whole.
    ASSERT_TRUE(csConfigurationTrySetObjectCstr("w1", "TEST_WIDGET", parse(R"({"size":"3","junk":"x"})").get(), nullptr));
    ASSERT_TRUE(csConfigurationTrySetObjectCstr("w2", "TEST_WIDGET", parse(R"({"size":"many"})").get(), nullptr));
    EXPECT_EQ(asWidget(pb::Ref<PB_OBJ>(csConfigurationObjectCstr("w1")).get())->size, 3);
    EXPECT_EQ(asWidget(pb::Ref<PB_OBJ>(csConfigurationObjectCstr("w2")).get())->size, 1);
    EXPECT_EQ(statusOf("w1"), R"({"up":"true"})");
    EXPECT_EQ(statusOf("w2"), R"({"up":"false"})");

    pb::Ref<PB_STRING> w1(pbStringCreateFromCstr("w1", -1));
    EXPECT_EQ(json(pb::Ref<PB_STORE>(csConfigurationObjectConfig(w1.get(), 0)).get()), R"({"size":"3"})");
    EXPECT_EQ(take(csConfigurationObjectSortName(w1.get())), "TEST_WIDGET");
    pb::Ref<PB_VECTOR> names(csConfigurationObjectNamesVector());
    ASSERT_EQ(pbVectorLength(names.get()), 2);
    EXPECT_EQ(text(reinterpret_cast<PB_STRING *>(pbVectorPeekAt(names.get(), 1))), "w2");

    EXPECT_EQ(configJson(),
              R"({"modules":{},"objects":{"0":{"name":"w1","sort":"TEST_WIDGET","config":{"size":"3"}},)"
              R"("1":{"name":"w2","sort":"TEST_WIDGET","config":{}}},"conditions":{},"current":{"modules":{}}})");
    EXPECT_NE(configJson(CS_CONFIG_FLAG_STORE_DEFAULTS).find(R"("config":{"size":"1"})"), std::string::npos);
}

TEST_F(CsConfigurationTest, SetObjectErrorsNameTheCulprit)
{
    const struct {
        const char *name, *sort, *error;
    } cases[] = {
        {"bad name", "TEST_WIDGET", R"(invalid object name "bad name")"},
        {"w", "TEST_NOPE", R"(unknown sort "TEST_NOPE" of object "w")"},
    };
    for (const auto &c : cases) {
        PB_STRING *err = nullptr;
        EXPECT_FALSE(csConfigurationTrySetObjectCstr(c.name, c.sort, nullptr, &err));
        EXPECT_EQ(take(err), c.error);
    }
    EXPECT_FALSE(pb::Ref<PB_OBJ>(csConfigurationObjectCstr("w")));
}

TEST_F(CsConfigurationTest, LoadReconfiguresKeepsCreatesAndRemoves)
{
    ASSERT_TRUE(csConfigurationTrySetObjectCstr("keep", "TEST_WIDGET", nullptr, nullptr));
    ASSERT_TRUE(csConfigurationTrySetObjectCstr("drop", "TEST_WIDGET", nullptr, nullptr));
    csConfigurationSetConditionCstr("oldCondition", PB_TRUE);
    pb::Ref<PB_OBJ> keep(csConfigurationObjectCstr("keep"));

    PB_STRING *err = nullptr;
    ASSERT_TRUE(csConfigurationTryLoadStore(parse(R"({
        "objects": [
            {"name": "keep", "sort": "TEST_WIDGET", "config": {"size": "5"}},
            {"name": "fresh", "sort": "TEST_GADGET"}
        ],
        "conditions": [{"name": "online", "value": "true"}, {"name": "odd", "value": "maybe"}]
    })").get(), &err)) << text(err);
    EXPECT_EQ(pb::Ref<PB_OBJ>(csConfigurationObjectCstr("keep")).get(), keep.get());
    EXPECT_EQ(asWidget(keep.get())->size, 5);
    EXPECT_FALSE(pb::Ref<PB_OBJ>(csConfigurationObjectCstr("drop")));
    EXPECT_TRUE(pb::Ref<PB_OBJ>(csConfigurationObjectCstr("fresh")));
    pb::Ref<PB_STORE> whole(csConfigurationStore(0));
    pb::Ref<PB_STORE> conditions(pbStoreStoreCstr(whole.get(), "conditions", -1));
    EXPECT_EQ(json(conditions.get()),
              R"({"0":{"name":"odd","value":"false"},"1":{"name":"online","value":"true"}})");

    pb::Ref<PB_STORE> status(csConfigurationStatusStore());
    EXPECT_EQ(json(status.get()), R"({"fresh":{"sort":"TEST_GADGET","created":"true"},)"
                                  R"("keep":{"sort":"TEST_WIDGET","created":"true","status":{"up":"true"}}})");
}

TEST_F(CsConfigurationTest, ABadLoadFailsWithOneLineAndChangesNothing)
{
    ASSERT_TRUE(csConfigurationTrySetObjectCstr("stay", "TEST_WIDGET", parse(R"({"size":"2"})").get(), nullptr));
    const std::string before = configJson();
    const struct {
        const char *json, *error;
    } cases[] = {
        {R"({"objects":[{"name":"a","sort":"TEST_WIDGET"},{"name":"a","sort":"TEST_GADGET"}]})",
         R"(duplicate object name "a")"},
        {R"({"objects":[{"sort":"TEST_WIDGET"}]})", "object entry 0 has no name"},
        {R"({"objects":[{"name":"x y","sort":"TEST_WIDGET"}]})", R"(invalid object name "x y")"},
        {R"({"objects":[{"name":"a"}]})", R"(object "a" has no sort)"},
        {R"({"objects":"none"})", R"("objects" is not a store)"},
        {R"({"conditions":[{"name":"c"},{"name":"c"}]})", R"(duplicate condition name "c")"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(loadError(c.json), c.error);
        EXPECT_EQ(configJson(), before) << c.json;
    }
}

TEST_F(CsConfigurationTest, ObjectsOfSortsWithoutBackendAreKeptAsStoredAndSavedBackUnchanged)
{
    ASSERT_TRUE(csConfigurationTrySetObjectCstr("other", "TEST_WIDGET", parse(R"({"size":"4"})").get(), nullptr));
    pb::Ref<PB_OBJ> before(csConfigurationObjectCstr("other"));
    // Values a backend would normalize away stay as they are: nobody here knows the sort.
    const char *foreign = R"({"keyStore":{"b":"2","a":"1"},"size":"0x10","flags":""})";
    PB_STRING *err = nullptr;
    ASSERT_TRUE(csConfigurationTryLoadStore(parse((std::string(R"({"objects":[{"name":"w","sort":"TEST_WIDGET","config":{"size":"2"}},)") +
                                                   R"({"name":"other","sort":"IN_NOPE","config":)" + foreign + "}]}")
                                                      .c_str())
                                                .get(),
                                            &err))
        << text(err);
    EXPECT_TRUE(pb::Ref<PB_OBJ>(csConfigurationObjectCstr("w")));
    // The live widget that had the name is gone; the record has no object.
    EXPECT_FALSE(pb::Ref<PB_OBJ>(csConfigurationObjectCstr("other")));
    pb::Ref<PB_STRING> other(pbStringCreateFromCstr("other", -1));
    EXPECT_EQ(take(csConfigurationObjectSortName(other.get())), "IN_NOPE");
    EXPECT_EQ(json(pb::Ref<PB_STORE>(csConfigurationObjectConfig(other.get(), CS_CONFIG_FLAG_STORE_DEFAULTS)).get()), foreign);
    pb::Ref<PB_STORE> status(csConfigurationStatusStore());
    EXPECT_EQ(json(status.get()), R"({"other":{"sort":"IN_NOPE","created":"false"},)"
                                  R"("w":{"sort":"TEST_WIDGET","created":"true","status":{"up":"true"}}})");
    const std::string saved = configJson();
    EXPECT_NE(saved.find(std::string(R"({"name":"other","sort":"IN_NOPE","config":)") + foreign + "}"), std::string::npos)
        << saved;
    // Loading the saved form again gives the same configuration.
    ASSERT_TRUE(csConfigurationTryLoadStore(parse(saved.c_str()).get(), &err)) << text(err);
    EXPECT_EQ(configJson(), saved);
}

// A module of the tests, so module versions and information go into saved configurations.
const PB_MODULE_RECORD testRecord = {2,  "brivanteq", "test", 4, 14, 19, "UTC", "", "", "cstest", "Test", "7.1", "", ""};
extern "C" const PB_MODULE cstestModule = {PB___STATIC_HEADER(PB___OBJ_KIND_MODULE), &testRecord, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, {0, 0, 0}};
PB_STORE *testModuleInfo()
{
    PB_STORE *s = pbStoreCreate();
    pbStoreSetValueCstrCstr(&s, "answer", -1, "42", -1);
    return s;
}

TEST_F(CsConfigurationTest, FilesRoundTripWithModuleVersionsAndInformation)
{
    pb::Ref<CS_MODULE_BACKEND> module(csModuleBackendCreate(&cstestModule, nullptr, nullptr, testModuleInfo, nullptr, nullptr));
    EXPECT_EQ(csModuleBackendModule(module.get()), &cstestModule);
    ASSERT_TRUE(csConfigurationTrySetObjectCstr("w", "TEST_WIDGET", parse(R"({"size":"9"})").get(), nullptr));
    csConfigurationSetConditionCstr("night", PB_FALSE);

    char dir[] = "/tmp/cs_config_test_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string path = std::string(dir) + "/config.json";
    PB_STRING *err = nullptr;
    ASSERT_TRUE(csConfigurationTrySaveFile(path.c_str(), 0, &err)) << text(err);
    std::stringstream saved;
    saved << std::ifstream(path).rdbuf();
    EXPECT_NE(saved.str().find("\"7.1\""), std::string::npos);
    EXPECT_NE(saved.str().find("\"answer\""), std::string::npos);

    const std::string before = configJson();
    csConfigurationClear();
    EXPECT_FALSE(pb::Ref<PB_OBJ>(csConfigurationObjectCstr("w")));
    ASSERT_TRUE(csConfigurationTryLoadFile(path.c_str(), &err)) << text(err);
    EXPECT_EQ(configJson(), before);
    EXPECT_EQ(asWidget(pb::Ref<PB_OBJ>(csConfigurationObjectCstr("w")).get())->size, 9);

    // Unreadable and malformed files: a one-line error naming the file, the configuration untouched.
    const std::string broken = std::string(dir) + "/broken.json";
    std::ofstream(broken) << "{\"objects\": [ {\"name\": \"w\" ";
    EXPECT_FALSE(csConfigurationTryLoadFile(broken.c_str(), &err));
    const std::string brokenText = text(err);
    EXPECT_EQ(brokenText.rfind(broken + ": ", 0), 0u) << brokenText;
    EXPECT_EQ(brokenText.find('\n'), std::string::npos);
    EXPECT_FALSE(csConfigurationTryLoadFile((std::string(dir) + "/missing.json").c_str(), &err));
    EXPECT_NE(text(err).find("No such file"), std::string::npos);
    EXPECT_EQ(configJson(), before);

    // A file written by hand: numbers and booleans stand for their text, null for an absent value.
    const std::string byHand = std::string(dir) + "/hand.json";
    std::ofstream(byHand) << R"({"objects": [{"name": "w", "sort": "TEST_WIDGET", "config": {"size": 12, "colour": null}}],)"
                          << R"( "conditions": [{"name": "night", "value": true}]})";
    ASSERT_TRUE(csConfigurationTryLoadFile(byHand.c_str(), &err)) << text(err);
    EXPECT_EQ(asWidget(pb::Ref<PB_OBJ>(csConfigurationObjectCstr("w")).get())->size, 12);
    pb::Ref<CS_CONDITION> night(csConfigurationCondition(pb::Ref<PB_STRING>(pbStringCreateFromCstr("night", -1)).get()));
    ASSERT_TRUE(night);
    EXPECT_TRUE(csConditionValue(night.get()));
    unlink(byHand.c_str());
    pbObjRelease(err);
    unlink(broken.c_str());
    unlink(path.c_str());
    rmdir(dir);
}

} // namespace

#include "tr/tr_memory.h"
#include "tr/tr_test_support.hpp"

namespace {

// The record's trace stream is the parent of the object's stream, on creation and on reconfiguration.
TEST_F(CsConfigurationTest, RecordsLinkTheirTraceToTheObjectThroughTheBackend)
{
    trtest::KeepFreed keepFreed;  // the record streams are short-lived
    ASSERT_TRUE(csConfigurationTrySetObjectCstr("traced", "TEST_WIDGET", nullptr, nullptr));
    pb::Ref<PB_OBJ> o(csConfigurationObjectCstr("traced"));
    const PB_INT widget = trMemoryStreamId(asWidget(o.get())->stream);
    const PB_INT created = trMemoryStreamParent(widget);
    ASSERT_GE(created, 0);
    EXPECT_EQ(take(trMemoryStreamName(created)), "CS_OBJECT_RECORD");
    EXPECT_EQ(take(trMemoryStreamPropertyCstr(created, "csObjectRecordName", -1)), "traced");

    ASSERT_TRUE(csConfigurationTrySetObjectCstr("traced", "TEST_WIDGET", parse(R"({"size":"2"})").get(), nullptr));
    bool linked = false;
    for (PB_INT i = 0; i < trMemoryStreamsLength(); ++i) {
        const PB_INT id = trMemoryStreamIdAt(i);
        if (id != created && take(trMemoryStreamName(id)) == "CS_OBJECT_RECORD" &&
            take(trMemoryStreamPropertyCstr(id, "csObjectRecordName", -1)) == "traced") {
            for (PB_INT c = 0; c < trMemoryStreamChildrenLength(id); ++c)
                linked = linked || trMemoryStreamChildAt(id, c) == widget;
        }
    }
    EXPECT_TRUE(linked);
}

} // namespace

namespace {

// Module-wide settings travel with the configuration: saved from config(), handed to setConfig().
std::string moduleSetting = "initial";
PB_STORE *moduleConfig()
{
    PB_STORE *s = pbStoreCreate();
    pbStoreSetValueCstrCstr(&s, "setting", -1, moduleSetting.c_str(), -1);
    return s;
}
void moduleSetConfig(PB_STORE *config) { moduleSetting = take(pbStoreValueCstr(config, "setting", -1)); }

TEST_F(CsConfigurationTest, ModuleSettingsAreSavedAndHandedBackOnLoad)
{
    pb::Ref<CS_MODULE_BACKEND> module(
        csModuleBackendCreate(&cstestModule, moduleConfig, moduleSetConfig, nullptr, nullptr, nullptr));
    moduleSetting = "saved";
    pb::Ref<PB_STORE> whole(csConfigurationStore(0));
    pb::Ref<PB_STORE> modules(pbStoreStoreCstr(whole.get(), "modules", -1));
    EXPECT_EQ(json(modules.get()), R"({"cstest":{"version":"7.1","config":{"setting":"saved"}}})");
    moduleSetting = "changed";
    ASSERT_TRUE(csConfigurationTryLoadStore(whole.get(), nullptr));
    EXPECT_EQ(moduleSetting, "saved");
    // A module that leaves keeps its version in the configuration, so a later save does not make
    // its migrations run again on the next load.
    module.reset();
    EXPECT_EQ(json(pb::Ref<PB_STORE>(pbStoreStoreCstr(pb::Ref<PB_STORE>(csConfigurationStore(0)).get(), "modules", -1)).get()),
              R"({"cstest":{"version":"7.1"}})");
}

} // namespace
