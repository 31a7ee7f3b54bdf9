#include "Vst3Module.h"

#include <cstring>
#include <dlfcn.h>

using namespace Steinberg;

namespace vn::test
{

Vst3Module::Vst3Module (const juce::File& bundle)
{
    const auto library =
        bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return;

    if (auto* entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry")))
        entered = entry (handle);

    if (auto* getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (handle, "GetPluginFactory")))
        factory = getFactory();
}

Vst3Module::~Vst3Module()
{
    if (factory != nullptr)
        factory->release();

    if (entered)
        if (auto* exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
            exit();

    if (handle != nullptr)
        dlclose (handle);
}

bool Vst3Module::findClass (const char* category, const TUID* classId, TUID& found) const
{
    if (factory == nullptr)
        return false;

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info;

        if (factory->getClassInfo (i, &info) != kResultOk)
            continue;

        if (classId != nullptr ? FUnknownPrivate::iidEqual (info.cid, *classId)
                               : std::strcmp (info.category, category) == 0)
        {
            std::memcpy (found, info.cid, sizeof (TUID));
            return true;
        }
    }

    return false;
}

} // namespace vn::test
