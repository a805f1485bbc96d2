#include "cs/cs_configuration.h"
#include "cs/cs_condition.h"
#include "cs/cs_object_record.h"
#include "cs/cs_registry.hpp"
#include "cs/cs_trace.hpp"
#include "cs/cs_update.h"
#include "cs/cs_update_object.h"
#include "cs/cs_update_objects.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_vector.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace cs_imp;

namespace {

void setError(PB_STRING **error, const std::string &text)
{
    if (!error)
        return;
    pbObjRelease(*error);
    *error = fromStd(text);
}

std::string quoted(const std::string &s) { return "\"" + s + "\""; }

template <class T>
pb::Ref<T> adopt(T *p) { return pb::Ref<T>(p); }

// A loaded object whose sort no registered backend provides (another product module's): the record
// keeps its stored configuration untouched and has no object, so saving writes it back as it came.
void keepStored(const std::string &name, const std::string &sortName, PB_STORE *config)
{
    Registry &r = registry();
    std::lock_guard<std::recursive_mutex> op(r.operation);
    pb::Ref<TR_STREAM> stream(trace::streamCreate("CS_OBJECT_RECORD"));
    {
        pb::Ref<PB_STRING> n(fromStd(name)), s(fromStd(sortName));
        trace::property(stream.get(), "csObjectRecordName", n.get());
        trace::property(stream.get(), "csSortName", s.get());
        trace::configuration(stream.get(), config);
        trace::text(stream.get(), "[csConfigurationTryLoadStore()] no backend for sort " + quoted(sortName) +
                                      ": kept as stored, not created");
    }
    std::vector<std::shared_ptr<Listener>> listeners;
    PB_OBJ *replaced = nullptr;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        Record &rec = r.records[name];
        rec.sortName = sortName;
        pbObjSet(&rec.config, config);
        replaced = rec.object;
        rec.object = nullptr;
        listeners = listenersFor(r.objectListeners, name);
    }
    notifyAll(listeners);
    pbObjRelease(replaced);
}

bool setObject(const std::string &name, const std::string &sortName, PB_STORE *config, PB_STRING **error)
{
    if (!csObjectRecordNameOkCstr(name.c_str(), (PB_INT)name.size())) {
        setError(error, "invalid object name " + quoted(name));
        return false;
    }
    SortEntry e;
    if (!sortEntry(sortName, &e)) {
        setError(error, "unknown sort " + quoted(sortName) + " of object " + quoted(name));
        return false;
    }
    Registry &r = registry();
    std::lock_guard<std::recursive_mutex> op(r.operation);

    pb::Ref<PB_STORE> normalized;
    if (config)
        normalized.reset(e.normalizeConfig ? e.normalizeConfig(e.closure, config, 0) : (pbObjRetain(config), config));

    std::string oldSort;
    pb::Ref<PB_OBJ> oldObject;
    bool exists = false;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.records.find(name);
        if (it != r.records.end()) {
            exists = true;
            oldSort = it->second.sortName;
            oldObject.reset((pbObjRetain(it->second.object), it->second.object));
        }
    }

    if (exists && oldSort == sortName && oldObject && e.setConfig) {
        pb::Ref<PB_STORE> applied = normalized ? normalized : adopt(pbStoreCreate());
        e.setConfig(e.closure, oldObject.get(), applied.get());
        if (e.traceCompleteAnchor) {
            pb::Ref<TR_STREAM> stream(trace::streamCreate("CS_OBJECT_RECORD"));
            pb::Ref<PB_STRING> n(fromStd(name));
            trace::property(stream.get(), "csObjectRecordName", n.get());
            trace::configuration(stream.get(), applied.get());
            pb::Ref<TR_ANCHOR> anchor(trace::anchorCreate(stream.get(), "csObjectRecordReconfigured"));
            if (anchor)
                e.traceCompleteAnchor(e.closure, oldObject.get(), anchor.get());
        }
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.records.find(name);
        if (it != r.records.end())
            pbObjSet(&it->second.config, normalized.get());
        return true;
    }

    pb::Ref<TR_STREAM> stream(trace::streamCreate("CS_OBJECT_RECORD"));
    {
        pb::Ref<PB_STRING> n(fromStd(name)), s(fromStd(sortName));
        trace::property(stream.get(), "csObjectRecordName", n.get());
        trace::property(stream.get(), "csSortName", s.get());
        trace::configuration(stream.get(), normalized.get());
    }
    pb::Ref<TR_ANCHOR> anchor(trace::anchorCreate(stream.get()));
    pb::Ref<PB_OBJ> object(e.tryCreate ? e.tryCreate(e.closure, normalized.get(), anchor.get()) : nullptr);
    PB_ASSERT_MSG(!object || pbObjSort(object.get()) == e.sort, "a sort backend made an object of another sort");

    std::vector<std::shared_ptr<Listener>> listeners;
    PB_OBJ *replaced = nullptr;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        Record &rec = r.records[name];
        rec.sortName = sortName;
        pbObjSet(&rec.config, normalized.get());
        replaced = rec.object;
        rec.object = object.share();
        listeners = listenersFor(r.objectListeners, name);
    }
    notifyAll(listeners);
    pbObjRelease(replaced);
    if (!object) {
        trace::notable(stream.get());
        trace::text(stream.get(), "[csConfigurationTrySetObject()] tryCreate(): null");
        setError(error, "the backend of sort " + quoted(sortName) + " could not create object " + quoted(name));
        return false;
    }
    return true;
}

bool delObject(const std::string &name)
{
    Registry &r = registry();
    std::lock_guard<std::recursive_mutex> op(r.operation);
    std::vector<std::shared_ptr<Listener>> listeners;
    Record rec;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.records.find(name);
        if (it == r.records.end())
            return false;
        rec = it->second;
        r.records.erase(it);
        listeners = listenersFor(r.objectListeners, name);
    }
    notifyAll(listeners);
    pbObjRelease(rec.config);
    pbObjRelease(rec.object);
    return true;
}

void setCondition(const std::string &name, bool value)
{
    PB_ASSERT(csObjectRecordNameOkCstr(name.c_str(), (PB_INT)name.size()));
    Registry &r = registry();
    pb::Ref<CS_CONDITION> existing;
    std::vector<std::shared_ptr<Listener>> listeners;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.conditions.find(name);
        if (it != r.conditions.end()) {
            existing.reset((pbObjRetain(it->second), it->second));
        } else {
            r.conditions.emplace(name, csConditionCreate(value));
            listeners = listenersFor(r.conditionListeners, name);
        }
    }
    if (existing)
        csConditionSetValue(existing.get(), value);
    notifyAll(listeners);
}

bool delCondition(const std::string &name)
{
    Registry &r = registry();
    CS_CONDITION *removed;
    std::vector<std::shared_ptr<Listener>> listeners;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.conditions.find(name);
        if (it == r.conditions.end())
            return false;
        removed = it->second;
        r.conditions.erase(it);
        listeners = listenersFor(r.conditionListeners, name);
    }
    notifyAll(listeners);
    pbObjRelease(removed);
    return true;
}

// A record's configuration as its backend sees it now.
pb::Ref<PB_STORE> recordConfig(const std::string &sortName, PB_STORE *stored, PB_OBJ *object, PB_INT flags)
{
    SortEntry e;
    if (sortEntry(sortName, &e)) {
        if (object && e.config)
            return adopt(e.config(e.closure, object, flags));
        if (e.normalizeConfig) {
            pb::Ref<PB_STORE> base = stored ? pb::retain(stored) : adopt(pbStoreCreate());
            return adopt(e.normalizeConfig(e.closure, base.get(), flags));
        }
    }
    return stored ? pb::retain(stored) : adopt(pbStoreCreate());
}

struct RecordView {
    std::string name, sortName;
    pb::Ref<PB_STORE> config;
    pb::Ref<PB_OBJ> object;
};

std::vector<RecordView> snapshotRecords()
{
    Registry &r = registry();
    std::vector<RecordView> v;
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto &[name, rec] : r.records)
        v.push_back({name, rec.sortName, pb::retain(rec.config), pb::retain(rec.object)});
    return v;
}

void setSub(PB_STORE **s, const std::string &key, PB_STORE *sub)
{
    pbStoreSetStoreCstr(s, key.c_str(), (PB_INT)key.size(), sub);
}

// "array" arrives as a store; anything else is a structural error.
bool sectionStore(PB_STORE *store, const char *key, pb::Ref<PB_STORE> &out, PB_STRING **error)
{
    if (!pbStoreHasCstr(store, key, -1)) {
        out.reset(pbStoreCreate());
        return true;
    }
    PB_STORE *sub = pbStoreStoreCstr(store, key, -1);
    if (!sub) {
        setError(error, quoted(key) + " is not a store");
        return false;
    }
    out.reset(sub);
    return true;
}

// A stored module version: "MAJOR.MINOR", or a bare major number ("13" is 13.0). Dropping the bare
// form would read as no version at all and run every migration again over a current configuration.
PB_MODULE_VERSION *storedVersion(PB_STRING *text)
{
    if (PB_MODULE_VERSION *v = pbModuleVersionTryCreateFromString(text))
        return v;
    const PB_CHAR *c = pbStringBacking(text);
    const PB_INT n = pbStringLength(text);
    if (n == 0)
        return nullptr;
    PB_INT major = 0;
    for (PB_INT i = 0; i < n; ++i) {
        if (c[i] < '0' || c[i] > '9')
            return nullptr;
        const PB_INT d = (PB_INT)(c[i] - '0');
        if (major > (PB_INT_MAX - d) / 10)
            return nullptr;
        major = major * 10 + d;
    }
    return pbModuleVersionCreate(major, 0);
}

bool parse(PB_STORE *store, pb::Ref<CS_UPDATE> &outUpdate, std::map<std::string, bool> *outConditions,
           std::map<std::string, pb::Ref<PB_STORE>> *moduleConfigs, PB_STRING **error)
{
    pb::Ref<CS_UPDATE> update(csUpdateCreate());
    pb::Ref<PB_STORE> modules, objects, conditions, current;
    if (!sectionStore(store, "modules", modules, error) || !sectionStore(store, "objects", objects, error) ||
        !sectionStore(store, "conditions", conditions, error) || !sectionStore(store, "current", current, error))
        return false;

    for (PB_INT i = 0; i < pbStoreLength(modules.get()); ++i) {
        pb::Ref<PB_STRING> key(pbStoreKeyAt(modules.get(), i));
        pb::Ref<PB_STORE> sub(pbStoreStoreAt(modules.get(), i));
        if (!sub)
            continue; // unusable: as if nothing were stored for the module
        const std::string name = toStd(key.get());
        pb::Ref<PB_STRING> text(pbStoreValueCstr(sub.get(), "version", -1));
        pb::Ref<PB_MODULE_VERSION> v(text ? storedVersion(text.get()) : nullptr);
        if (v)
            csUpdateSetModuleVersionCstr(&update, name.c_str(), (PB_INT)name.size(), v.get());
        PB_STORE *cfg = pbStoreStoreCstr(sub.get(), "config", -1);
        if (cfg)
            (*moduleConfigs)[name].reset(cfg);
    }

    for (PB_INT i = 0; i < pbStoreLength(objects.get()); ++i) {
        pb::Ref<PB_STORE> el(pbStoreStoreAt(objects.get(), i));
        if (!el) {
            setError(error, "object entry " + std::to_string(i) + " is not a store");
            return false;
        }
        pb::Ref<PB_STRING> name(pbStoreValueCstr(el.get(), "name", -1));
        if (!name) {
            setError(error, "object entry " + std::to_string(i) + " has no name");
            return false;
        }
        const std::string n = toStd(name.get());
        if (!csObjectRecordNameOk(name.get())) {
            setError(error, "invalid object name " + quoted(n));
            return false;
        }
        pb::Ref<PB_STRING> sort(pbStoreValueCstr(el.get(), "sort", -1));
        if (!sort) {
            setError(error, "object " + quoted(n) + " has no sort");
            return false;
        }
        pb::Ref<CS_UPDATE_OBJECT> existing(csUpdateObject(update.get(), name.get()));
        if (existing) {
            setError(error, "duplicate object name " + quoted(n));
            return false;
        }
        pb::Ref<PB_STORE> cfg(pbStoreStoreCstr(el.get(), "config", -1));
        pb::Ref<CS_UPDATE_OBJECT> o(csUpdateObjectCreate(sort.get(), cfg.get()));
        csUpdateSetObject(&update, name.get(), o.get());
    }

    for (PB_INT i = 0; i < pbStoreLength(conditions.get()); ++i) {
        pb::Ref<PB_STORE> el(pbStoreStoreAt(conditions.get(), i));
        pb::Ref<PB_STRING> name(el ? pbStoreValueCstr(el.get(), "name", -1) : nullptr);
        if (!name) {
            setError(error, "condition entry " + std::to_string(i) + " has no name");
            return false;
        }
        const std::string n = toStd(name.get());
        if (!csObjectRecordNameOk(name.get())) {
            setError(error, "invalid condition name " + quoted(n));
            return false;
        }
        if (outConditions->count(n)) {
            setError(error, "duplicate condition name " + quoted(n));
            return false;
        }
        PB_BOOL value = PB_FALSE; // an unusable value reads as false
        pbStoreValueBoolCstr(el.get(), &value, "value", -1);
        (*outConditions)[n] = value != 0;
    }
    csUpdateSetCurrent(&update, current.get());
    outUpdate.reset(update.detach());
    return true;
}

} // namespace

PB_BOOL csConfigurationTrySetObject(PB_STRING *name, PB_STRING *sortName, PB_STORE *config, PB_STRING **error)
{
    PB_ASSERT(name);
    PB_ASSERT(sortName);
    return setObject(toStd(name), toStd(sortName), config, error);
}

PB_BOOL csConfigurationTrySetObjectCstr(const char *name, const char *sortName, PB_STORE *config, PB_STRING **error)
{
    PB_ASSERT(name);
    PB_ASSERT(sortName);
    return setObject(name, sortName, config, error);
}

PB_BOOL csConfigurationDelObject(PB_STRING *name)
{
    PB_ASSERT(name);
    return delObject(toStd(name));
}

PB_BOOL csConfigurationDelObjectCstr(const char *name)
{
    PB_ASSERT(name);
    return delObject(name);
}

PB_OBJ *csConfigurationObject(PB_STRING *name)
{
    PB_ASSERT(name);
    return recordObject(toStd(name));
}

PB_OBJ *csConfigurationObjectCstr(const char *name)
{
    PB_ASSERT(name);
    return recordObject(name);
}

PB_STRING *csConfigurationObjectSortName(PB_STRING *name)
{
    PB_ASSERT(name);
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.records.find(toStd(name));
    return it == r.records.end() ? nullptr : fromStd(it->second.sortName);
}

PB_STORE *csConfigurationObjectConfig(PB_STRING *name, PB_INT flags)
{
    PB_ASSERT(name);
    const std::string n = toStd(name);
    for (auto &rec : snapshotRecords())
        if (rec.name == n)
            return recordConfig(rec.sortName, rec.config.get(), rec.object.get(), flags).detach();
    return nullptr;
}

PB_STORE *csConfigurationObjectStatus(PB_STRING *name)
{
    PB_ASSERT(name);
    pb::Ref<PB_OBJ> object(recordObject(toStd(name)));
    pb::Ref<PB_STRING> sort(csConfigurationObjectSortName(name));
    SortEntry e;
    if (!object || !sort || !sortEntry(toStd(sort.get()), &e) || !e.status)
        return nullptr;
    return e.status(e.closure, object.get());
}

PB_VECTOR *csConfigurationObjectNamesVector(void)
{
    PB_VECTOR *v = pbVectorCreate();
    for (auto &rec : snapshotRecords()) {
        pb::Ref<PB_STRING> s(fromStd(rec.name));
        pbVectorAppendObj(&v, pbStringObj(s.get()));
    }
    return v;
}

void csConfigurationSetCondition(PB_STRING *name, PB_BOOL value)
{
    PB_ASSERT(name);
    setCondition(toStd(name), value != 0);
}

void csConfigurationSetConditionCstr(const char *name, PB_BOOL value)
{
    PB_ASSERT(name);
    setCondition(name, value != 0);
}

PB_BOOL csConfigurationDelCondition(PB_STRING *name)
{
    PB_ASSERT(name);
    return delCondition(toStd(name));
}

CS_CONDITION *csConfigurationCondition(PB_STRING *name)
{
    PB_ASSERT(name);
    return namedCondition(toStd(name));
}

PB_STORE *csConfigurationStore(PB_INT flags)
{
    Registry &r = registry();
    std::vector<ModuleEntry> modules;
    std::map<std::string, std::string> storedVersions;
    std::map<std::string, bool> conditions;
    pb::Ref<PB_STORE> current;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        modules = r.modules;
        storedVersions = r.storedVersions;
        for (auto &[name, c] : r.conditions)
            conditions[name] = csConditionValue(c) != 0;
        current.reset(r.current ? (pbObjRetain(r.current), r.current) : pbStoreCreate());
    }

    pb::Ref<PB_STORE> result(pbStoreCreate());
    pb::Ref<PB_STORE> moduleStore(pbStoreCreate());
    for (auto &m : modules)
        storedVersions.erase(m.name);
    for (auto &[name, version] : storedVersions) {
        pb::Ref<PB_STORE> m(pbStoreCreate());
        pbStoreSetValueCstrCstr(&m, "version", -1, version.c_str(), (PB_INT)version.size());
        setSub(&moduleStore, name, m.get());
    }
    pb::Ref<PB_STORE> currentModules(pbStoreStoreCstr(current.get(), "modules", -1));
    if (!currentModules)
        currentModules.reset(pbStoreCreate());
    for (auto &m : modules) {
        pb::Ref<PB_STORE> entry(pbStoreCreate());
        if (m.module->record->moduleVersion)
            pbStoreSetValueCstrCstr(&entry, "version", -1, m.module->record->moduleVersion, -1);
        if (m.config) {
            pb::Ref<PB_STORE> cfg(m.config());
            if (cfg)
                pbStoreSetStoreCstr(&entry, "config", -1, cfg.get());
        }
        setSub(&moduleStore, m.name, entry.get());
        if (m.info) {
            pb::Ref<PB_STORE> info(m.info());
            pb::Ref<PB_STORE> cm(pbStoreStoreCstr(currentModules.get(), m.name.c_str(), -1));
            if (!cm)
                cm.reset(pbStoreCreate());
            pbStoreSetStoreCstr(&cm, "info", -1, info ? info.get() : pb::Ref<PB_STORE>(pbStoreCreate()).get());
            setSub(&currentModules, m.name, cm.get());
        }
    }
    pbStoreSetStoreCstr(&current, "modules", -1, currentModules.get());
    pbStoreSetStoreCstr(&result, "modules", -1, moduleStore.get());

    pb::Ref<PB_STORE> objects(pbStoreCreate());
    for (auto &rec : snapshotRecords()) {
        pb::Ref<PB_STORE> el(pbStoreCreate());
        pbStoreSetValueCstrCstr(&el, "name", -1, rec.name.c_str(), (PB_INT)rec.name.size());
        pbStoreSetValueCstrCstr(&el, "sort", -1, rec.sortName.c_str(), (PB_INT)rec.sortName.size());
        pb::Ref<PB_STORE> cfg = recordConfig(rec.sortName, rec.config.get(), rec.object.get(), flags);
        pbStoreSetStoreCstr(&el, "config", -1, cfg.get());
        pbStoreAppendStore(&objects, el.get());
    }
    pbStoreSetStoreCstr(&result, "objects", -1, objects.get());

    pb::Ref<PB_STORE> condStore(pbStoreCreate());
    for (auto &[name, value] : conditions) {
        pb::Ref<PB_STORE> el(pbStoreCreate());
        pbStoreSetValueCstrCstr(&el, "name", -1, name.c_str(), (PB_INT)name.size());
        pbStoreSetValueBoolCstr(&el, "value", -1, value);
        pbStoreAppendStore(&condStore, el.get());
    }
    pbStoreSetStoreCstr(&result, "conditions", -1, condStore.get());
    pbStoreSetStoreCstr(&result, "current", -1, current.get());
    return result.detach();
}

PB_STORE *csConfigurationStatusStore(void)
{
    pb::Ref<PB_STORE> result(pbStoreCreate());
    for (auto &rec : snapshotRecords()) {
        pb::Ref<PB_STORE> el(pbStoreCreate());
        pbStoreSetValueCstrCstr(&el, "sort", -1, rec.sortName.c_str(), (PB_INT)rec.sortName.size());
        pbStoreSetValueBoolCstr(&el, "created", -1, rec.object ? PB_TRUE : PB_FALSE);
        SortEntry e;
        if (rec.object && sortEntry(rec.sortName, &e) && e.status) {
            pb::Ref<PB_STORE> status(e.status(e.closure, rec.object.get()));
            if (status)
                pbStoreSetStoreCstr(&el, "status", -1, status.get());
        }
        setSub(&result, rec.name, el.get());
    }
    return result.detach();
}

PB_BOOL csConfigurationTryLoadStore(PB_STORE *store, PB_STRING **error)
{
    PB_ASSERT(store);
    Registry &r = registry();
    std::lock_guard<std::recursive_mutex> op(r.operation);

    pb::Ref<CS_UPDATE> update;
    std::map<std::string, bool> conditions;
    std::map<std::string, pb::Ref<PB_STORE>> moduleConfigs;
    if (!parse(store, update, &conditions, &moduleConfigs, error))
        return PB_FALSE;
    csUpdateRun(&update);

    // Everything is checked before anything changes.
    pb::Ref<CS_UPDATE_OBJECTS> objects(csUpdateObjects(update.get()));
    const PB_INT n = csUpdateObjectsLength(objects.get());
    std::set<std::string> names;
    for (PB_INT i = 0; i < n; ++i) {
        pb::Ref<PB_STRING> name(csUpdateObjectsNameAt(objects.get(), i));
        pb::Ref<CS_UPDATE_OBJECT> o(csUpdateObjectsObjectAt(objects.get(), i));
        pb::Ref<PB_STRING> sort(csUpdateObjectSortName(o.get()));
        const std::string nm = toStd(name.get()), st = toStd(sort.get());
        if (!csObjectRecordNameOk(name.get())) {
            setError(error, "invalid object name " + quoted(nm));
            return PB_FALSE;
        }
        names.insert(nm);
    }

    for (auto &rec : snapshotRecords())
        if (!names.count(rec.name))
            delObject(rec.name);
    for (PB_INT i = 0; i < n; ++i) {
        pb::Ref<PB_STRING> name(csUpdateObjectsNameAt(objects.get(), i));
        pb::Ref<CS_UPDATE_OBJECT> o(csUpdateObjectsObjectAt(objects.get(), i));
        pb::Ref<PB_STRING> sort(csUpdateObjectSortName(o.get()));
        pb::Ref<PB_STORE> cfg(csUpdateObjectConfig(o.get()));
        // A backend that cannot make one object does not stop the others; the status shows it.
        SortEntry e;
        if (sortEntry(toStd(sort.get()), &e))
            setObject(toStd(name.get()), toStd(sort.get()), cfg.get(), nullptr);
        else
            keepStored(toStd(name.get()), toStd(sort.get()), cfg.get());
    }

    std::vector<std::string> oldConditions;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        for (auto &c : r.conditions)
            if (!conditions.count(c.first))
                oldConditions.push_back(c.first);
    }
    for (auto &c : oldConditions)
        delCondition(c);
    for (auto &[name, value] : conditions)
        setCondition(name, value);

    std::vector<ModuleEntry> modules;
    {
        pb::Ref<PB_VECTOR> moduleNames(csUpdateModuleNamesVector(update.get()));
        std::lock_guard<std::mutex> lock(r.mutex);
        r.storedVersions.clear();
        for (PB_INT i = 0; i < pbVectorLength(moduleNames.get()); ++i) {
            // Registered modules write their own version on save; the stored one stands in for a
            // module whose backend is gone, so its migrations do not run again on the next load.
            const std::string m = toStd(reinterpret_cast<PB_STRING *>(pbVectorPeekAt(moduleNames.get(), i)));
            pb::Ref<PB_MODULE_VERSION> v(csUpdateModuleVersionCstr(update.get(), m.c_str(), (PB_INT)m.size()));
            r.storedVersions[m] = std::to_string(pbModuleVersionMajor(v.get())) + "." +
                                  std::to_string(pbModuleVersionMinor(v.get()));
        }
        pb::Ref<PB_STORE> current(csUpdateCurrent(update.get()));
        pbObjSet(&r.current, current.get());
        modules = r.modules;
    }
    pb::Ref<TR_STREAM> stream(trace::streamCreate("CS_CONFIGURATION"));
    trace::text(stream.get(), "[csConfigurationTryLoadStore()] objects: " + std::to_string(n));
    for (auto &m : modules) {
        auto it = moduleConfigs.find(m.name);
        if (m.setConfig && it != moduleConfigs.end())
            m.setConfig(it->second.get());
        if (m.traceCompleteAnchor) {
            pb::Ref<TR_ANCHOR> anchor(trace::anchorCreate(stream.get(), m.name.c_str()));
            if (anchor)
                m.traceCompleteAnchor(anchor.get());
        }
    }
    return PB_TRUE;
}

PB_BOOL csConfigurationTryLoadFile(const char *path, PB_STRING **error)
{
    PB_ASSERT(path);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, std::string(path) + ": " + std::strerror(errno));
        return PB_FALSE;
    }
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t got = read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int e = errno;
            close(fd);
            setError(error, std::string(path) + ": " + std::strerror(e));
            return PB_FALSE;
        }
        if (got == 0)
            break;
        bytes.append(buf, (size_t)got);
    }
    close(fd);
    pb::Ref<PB_STRING> text(pbStringCreateFromUtf8(reinterpret_cast<const uint8_t *>(bytes.data()), (PB_INT)bytes.size()));
    PB_STRING *jsonError = nullptr;
    // Files are written by hand: numbers and true/false stand for their text, null for an absent value.
    pb::Ref<PB_STORE> store(pbStoreTryDecodeJsonWithFlags(text.get(), PB_STORE_JSON_FLAG_SCALARS, &jsonError));
    if (!store) {
        setError(error, std::string(path) + ": " + (jsonError ? toStd(jsonError) : std::string("not a JSON object")));
        pbObjRelease(jsonError);
        return PB_FALSE;
    }
    pbObjRelease(jsonError);
    PB_STRING *loadError = nullptr;
    if (!csConfigurationTryLoadStore(store.get(), &loadError)) {
        setError(error, std::string(path) + ": " + toStd(loadError));
        pbObjRelease(loadError);
        return PB_FALSE;
    }
    return PB_TRUE;
}

PB_BOOL csConfigurationTrySaveFile(const char *path, PB_INT flags, PB_STRING **error)
{
    PB_ASSERT(path);
    pb::Ref<PB_STORE> store(csConfigurationStore(flags));
    pb::Ref<PB_STRING> json(pbStoreEncodeJson(store.get(), PB_TRUE));
    PB_INT length = 0;
    char *c = pbStringConvertToCstr(json.get(), &length);
    std::string bytes(c, (size_t)length);
    pbMemFree(c);
    bytes.push_back('\n');

    std::string tmp = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) {
        setError(error, std::string(path) + ": " + std::strerror(errno));
        return PB_FALSE;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            const int e = errno;
            close(fd);
            unlink(tmp.c_str());
            setError(error, std::string(path) + ": " + std::strerror(e));
            return PB_FALSE;
        }
        done += (size_t)w;
    }
    fchmod(fd, 0644);
    if (fsync(fd) != 0 || close(fd) != 0 || rename(tmp.c_str(), path) != 0) {
        const int e = errno;
        unlink(tmp.c_str());
        setError(error, std::string(path) + ": " + std::strerror(e));
        return PB_FALSE;
    }
    return PB_TRUE;
}

void csConfigurationClear(void)
{
    Registry &r = registry();
    std::lock_guard<std::recursive_mutex> op(r.operation);
    for (auto &rec : snapshotRecords())
        delObject(rec.name);
    std::vector<std::string> conditions;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        for (auto &c : r.conditions)
            conditions.push_back(c.first);
        r.storedVersions.clear();
        pbObjClear(&r.current);
    }
    for (auto &c : conditions)
        delCondition(c);
}
