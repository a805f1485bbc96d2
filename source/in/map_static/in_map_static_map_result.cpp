#include "in/map_static/in_map_static_map_result.h"

#include "in/base/in_enum_table.hpp"

namespace {
in_imp::EnumTable table;
}

void in___MapStaticMapResultStartup(void)
{
    table.startup({
        {"IN_MAP_STATIC_MAP_RESULT_MAPPED", IN_MAP_STATIC_MAP_RESULT_MAPPED},
        {"IN_MAP_STATIC_MAP_RESULT_ERROR_HOST", IN_MAP_STATIC_MAP_RESULT_ERROR_HOST},
        {"IN_MAP_STATIC_MAP_RESULT_ERROR_DNS", IN_MAP_STATIC_MAP_RESULT_ERROR_DNS},
        {"IN_MAP_STATIC_MAP_RESULT_ERROR_IN_ADDRESS_VERSION", IN_MAP_STATIC_MAP_RESULT_ERROR_IN_ADDRESS_VERSION},
        {"IN_MAP_STATIC_MAP_RESULT_ERROR_PORT", IN_MAP_STATIC_MAP_RESULT_ERROR_PORT},
    });
}

void in___MapStaticMapResultShutdown(void) { table.shutdown(); }

PB_INT inMapStaticMapResultFromString(PB_STRING *text) { return table.parse(text); }

PB_STRING *inMapStaticMapResultToString(PB_INT result)
{
    PB_ASSERT(IN_MAP_STATIC_MAP_RESULT_OK(result));
    return table.generate(result);
}
