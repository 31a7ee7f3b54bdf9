#pragma once

#include "CallLog.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vn::test
{

/** The built LV2 as a host holds it: its library opened once, its ports and parameters read
    from its bundle, and one URID map for every instance, which any thread may call.
    Instances come from the descriptor itself (see Lv2Instance), so that any host thread makes
    and destroys them, as LV2 allows; lilv's own instance calls share unguarded lists.
    LV2's threading rules hold: no two functions of the instantiation class (instantiate,
    cleanup, activate, deactivate, state save and restore) run at once, whatever the instance,
    and extension data is fetched once, before any instance exists.
*/
class Lv2Library
{
public:
    Lv2Library (const std::string& bundlePath, const std::string& pluginUri);
    ~Lv2Library();

    bool isLoaded() const
    {
        return descriptor != nullptr && state != nullptr && uiDescriptor != nullptr && ! parameters.empty();
    }
    const std::string& getError() const { return error; }

    enum class PortKind
    {
        audioInput,
        audioOutput,
        atomInput,
        atomOutput,
        control,
        other
    };

    /** A parameter: its control port, and the property (URI, URID) patch:Set messages name. */
    struct Parameter
    {
        LV2_URID urid;
        std::string uri;
        float minimum, maximum, defaultValue;
        uint32_t port;
    };

    const LV2_Descriptor* descriptor = nullptr;
    const LV2_State_Interface* state = nullptr;
    const LV2UI_Descriptor* uiDescriptor = nullptr;
    std::string bundle, uri;
    std::vector<PortKind> ports;
    std::vector<float> controlDefaults;
    /** The control output on which the plug-in reports its latency; -1 when it has none. */
    int latencyPort = -1;
    std::vector<Parameter> parameters;

    LV2_URID map (const char* uriToMap);
    const char* unmap (LV2_URID urid);

    /** Held around every function of the instantiation class. */
    std::mutex instantiationLock;
    /** Each of those calls ("instantiate", "activate", "restore", "save", "deactivate", "cleanup")
        and each wait for the lock before them (lockWait), as they happened. The editor's calls
        and the blocks are among its calls under way too, but not in its log.
    */
    CallLog calls;
    static inline const std::string lockWait = "waiting for the host's lock";

    LV2_URID_Map mapFeature { this, mapFunction };
    LV2_URID_Unmap unmapFeature { this, unmapFunction };

private:
    static LV2_URID mapFunction (LV2_URID_Map_Handle handle, const char* uri);
    static const char* unmapFunction (LV2_URID_Unmap_Handle handle, LV2_URID urid);

    void* library = nullptr;
    std::string error;

    std::mutex mapLock;
    std::map<std::string, LV2_URID> ids;
    std::deque<std::string> uris { "" }; // stable addresses for unmap
};

} // namespace vn::test
