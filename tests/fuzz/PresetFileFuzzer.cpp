// A preset file, loaded as the presets menu loads it and then undone.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vn::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = vn::fuzz::sharedProcessor();
    auto& manager = processor.presetsManager;

    const auto file = manager.userFolder.getChildFile ("Fuzzed.vnpreset");
    if (! file.replaceWithData (data, size))
        vn::fuzz::fail ("cannot write the preset file");

    // Without an undo manager, this load leaves the undo call further down nothing to take back;
    // the second load passes one for that.
    manager.loadPresetFile (file, nullptr);
    vn::fuzz::renderAndCheck (processor);

    manager.loadPresetFile (file, &processor.undoManager);
    processor.undoManager.undo();
    // The processor is shared between inputs, so what this one left in the history must not reach
    // the next.
    processor.undoManager.clearUndoHistory();
    vn::fuzz::renderAndCheck (processor);

    vn::fuzz::pumpMessages();
    return 0;
}
