/*
 * Builds the layer table that the library's generic operations call through: one set of callback
 * templates, instantiated once per row number, and a closing row of zeros. A callback appends to
 * g_log and looks up its result and device in g_answers when it is called, so a test can change an
 * answer between two calls. Emptied slots work differently: they are cleared in the table itself
 * by ApplyEmptySlots, which has no step that puts a callback back.
 */
#include "recording_table.h"

#include <stdio.h>
#include <string.h>

namespace rectable {

std::vector<std::string> g_log;
Answers g_answers;

namespace {

const char *const kNames[] = {"FCACHE", "HA", "SNAPSHOT_ORG"};

int Answer(int row, const char *op)
{
    auto it = g_answers.result.find(std::string(kNames[row]) + " " + op);
    return it != g_answers.result.end() ? it->second : 0;
}

void Log(int row, const char *op, const char *szDevice)
{
    g_log.push_back(std::string(kNames[row]) + " " + op + " " + (szDevice != nullptr ? szDevice : "(null)"));
}

void Out(int row, const char *op, char *szOut)
{
    const std::string key = std::string(kNames[row]) + " " + op;
    auto it = g_answers.out.find(key);
    // A missing key gives the default, such as "/dev/HA-load", while a key set to "" gives an
    // empty device.
    std::string v = it != g_answers.out.end() ? it->second : std::string("/dev/") + kNames[row] + "-" + op;
    // No buffer size is passed to a callback, so szOut must hold VSPACE_LAYER_DEVICE_SIZE bytes.
    snprintf(szOut, VSPACE_LAYER_DEVICE_SIZE, "%s", v.c_str());
}

template <int R> int Create(const VSPACE_LAYER_INPUT *p, char *szOut)
{
    Log(R, "create", p->szDevice);
    // The device is written whatever the answer, so a create set to fail still fills szOut.
    Out(R, "create", szOut);
    return Answer(R, "create");
}
template <int R> int Delete(const VSPACE_LAYER_INPUT *p)
{
    Log(R, "delete", p->szDevice);
    return Answer(R, "delete");
}
template <int R> int Load(const VSPACE_LAYER_INPUT *p, char *szOut)
{
    Log(R, "load", p->szDevice);
    Out(R, "load", szOut);
    return Answer(R, "load");
}
template <int R> int Unload(const VSPACE_LAYER_INPUT *p)
{
    Log(R, "unload", p->szDevice);
    return Answer(R, "unload");
}
template <int R> int RefChange(const VSPACE_REFERENCE_CHANGE *p)
{
    Log(R, "refchange", p->szNewReferencePath);
    return Answer(R, "refchange");
}
template <int R> int Resize(const VSPACE_RESIZE_INPUT *p)
{
    Log(R, "resize", p->szDevice);
    return Answer(R, "resize");
}
template <int R> int Supported()
{
    auto it = g_answers.supported.find(kNames[R]);
    return it != g_answers.supported.end() ? it->second : 1;
}
template <int R> int CanDo(const VSPACE_CAN_DO_INPUT *)
{
    auto it = g_answers.canDo.find(kNames[R]);
    return it != g_answers.canDo.end() ? it->second : 1;
}

template <int R> constexpr VSPACE_LAYER_IMPLEMENT Row(uint32_t type)
{
    // The values are positional and must follow the field order of VSPACE_LAYER_IMPLEMENT.
    return {type,    kNames[R], Create<R>, Delete<R>,    Load<R>, Unload<R>, RefChange<R>, Resize<R>,
            nullptr, nullptr,   CanDo<R>,  Supported<R>, nullptr, nullptr,   nullptr};
}

}  // namespace

}  // namespace rectable

// The row number is the index into both kNames and this table; ApplyEmptySlots relies on the two
// matching.
VSPACE_LAYER_IMPLEMENT g_rgVSpaceLayerImpl[] = {
    rectable::Row<0>(VSPACE_LAYER_TYPE_FCACHE),
    rectable::Row<1>(VSPACE_LAYER_TYPE_HA),
    rectable::Row<2>(VSPACE_LAYER_TYPE_SNAPSHOT_ORG),
    {0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr},
};

void rectable::ApplyEmptySlots()
{
    for (int i = 0; i < 3; i++) {
        VSPACE_LAYER_IMPLEMENT &r = g_rgVSpaceLayerImpl[i];
        // Presence of the key is what counts: an entry set to false empties the slot too.
        auto e = [&](const char *op) { return g_answers.empty.count(std::string(kNames[i]) + " " + op) != 0; };
        if (e("create")) r.pfnCreate = nullptr;
        if (e("delete")) r.pfnDelete = nullptr;
        if (e("load")) r.pfnLoad = nullptr;
        if (e("unload")) r.pfnUnload = nullptr;
        if (e("refchange")) r.pfnReferenceChange = nullptr;
        if (e("resize")) r.pfnOnlineResize = nullptr;
    }
}
