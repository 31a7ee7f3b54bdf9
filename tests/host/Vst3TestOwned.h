#pragma once

#include <pluginterfaces/base/funknown.h>

namespace vn::test
{

/** A host's object that the plug-in reaches through one interface and that the test owns: it
    outlives the plug-in's use of it, and the plug-in's references do not keep it.
*/
template <typename Interface>
class TestOwned : public Interface
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** object) override
    {
        QUERY_INTERFACE (wanted, object, Steinberg::FUnknown::iid, Interface)
        QUERY_INTERFACE (wanted, object, Interface::iid, Interface)
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

} // namespace vn::test
