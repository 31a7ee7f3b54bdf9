/*
 * Turns a preset file into a bank and a relative path, turns that pair back into a file, and
 * carries it through XML attributes. The bank folders are copied from the manager on construction,
 * and later steps use these copies. Reading stores the path unchecked; getFile decides whether it
 * names something inside the bank.
 */
#include "presets/PresetLocation.h"

#include "presets/PresetFolders.h"
#include "presets/PresetsManager.h"

namespace vn::pluginCore
{

PresetLocation::PresetLocation (const PresetsManager& managerToUse)
    : manager (managerToUse),
      factoryFolder (managerToUse.factoryFolder),
      userFolder (managerToUse.userFolder),
      designerFolder (managerToUse.designerFolder)
{}

PresetLocation::PresetLocation (const PresetsManager& managerToUse, const juce::File& presetFile)
    : PresetLocation (managerToUse)
{
    for (const auto candidate : { Root::FACTORY, Root::USER, Root::DESIGNER })
    {
        // Has to be set first, as getBankFolder reads it. If one bank lies inside another, the
        // earlier candidate wins.
        root = candidate;
        const auto folder = getBankFolder();

        if (presetFile.isAChildOf (folder))
        {
            path = presetFile.getRelativePathFrom (folder);
            return;
        }
    }

    // The loop leaves the last candidate here, so it must be reset.
    root = Root::none;
    path = {};
}

juce::File PresetLocation::getBankFolder() const
{
    switch (root)
    {
        case Root::FACTORY:
            return factoryFolder;
        case Root::USER:
            return userFolder;
        case Root::DESIGNER:
            return designerFolder;
        case Root::none:
            break;
    }

    return {};
}

juce::File PresetLocation::getFile() const
{
    const auto folder = getBankFolder();

    // A stored path is relative to its bank, as written: one that starts with "~" names a
    // file or folder of that name in the bank, not one in a home folder.
    if (folder == juce::File() || path.isEmpty() || (juce::File::isAbsolutePath (path) && ! path.startsWithChar ('~')))
        return {};

    // Checked after ".." has been resolved: "../x.vnpreset" lands beside the bank folder and is
    // refused, "Sub/../x.vnpreset" stays inside and passes.
    const auto file = getChildFileLiterally (folder, path);
    return file.isAChildOf (folder) ? file : juce::File();
}

// Writing and reading both use these texts, so changing one would keep locations already stored
// from being recognised.
juce::String PresetLocation::getRootText (Root root)
{
    switch (root)
    {
        case Root::FACTORY:
            return "FACTORY";
        case Root::USER:
            return "USER";
        case Root::DESIGNER:
            return "DESIGNER";
        case Root::none:
            break;
    }

    return {};
}

void writePresetLocation (const PresetLocation& location, juce::XmlElement& element)
{
    if (location.root != PresetLocation::Root::none)
        element.setAttribute ("root", PresetLocation::getRootText (location.root));

    element.setAttribute ("path", location.path);
}

// Each attribute is applied separately, so a reused location can end up with its old bank and a
// new path; start from a fresh one.
void readPresetLocation (PresetLocation& location, const juce::XmlElement& element)
{
    const auto rootText = element.getStringAttribute ("root");

    for (const auto candidate :
         { PresetLocation::Root::FACTORY, PresetLocation::Root::USER, PresetLocation::Root::DESIGNER })
        if (rootText == PresetLocation::getRootText (candidate))
            location.root = candidate;

    if (element.hasAttribute ("path"))
        location.path = element.getStringAttribute ("path");
}

} // namespace vn::pluginCore
