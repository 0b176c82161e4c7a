// The plugin interface version of each module, searched in this order.
#include "plugin_internal.h"

namespace orva {

const PluginModule g_rgPluginModules[] = {
    {"share", 2, 0}, {"user", 1, 0}, {"service", 1, 0}, {"net", 1, 0}, {"group", 1, 0}, {nullptr, 0, 0},
};

}  // namespace orva
