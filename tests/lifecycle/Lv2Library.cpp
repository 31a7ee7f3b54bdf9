/*
 * Reads one plug-in's ports and parameters from its bundle with lilv, then opens the plug-in's
 * binary with dlopen and finds its descriptors through the exported entry points. The constructor
 * does all of this in order: a first pass over the ports fills the tables that the second pass
 * indexes to build the parameters, and only then is the binary loaded. What is kept is copied out
 * of lilv's world, which is freed at the end. The URID table is shared by the constructor and the
 * host callbacks, under its own lock.
 */
#include "Lv2Library.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>

#include <dlfcn.h>

namespace vn::test
{
namespace
{
    // Turtle tells 20 from 20.0, so a bound may arrive as an integer or a float node. A null node,
    // or one of another type, gives the fallback.
    float numberOr (const LilvNode* node, float fallback)
    {
        return node != nullptr && lilv_node_is_float (node) ? lilv_node_as_float (node)
               : node != nullptr && lilv_node_is_int (node) ? (float) lilv_node_as_int (node)
                                                            : fallback;
    }
} // namespace

// The path must not be empty, as its last character is read. The slash is added because lilv takes
// a bundle's URI as that of a directory.
Lv2Library::Lv2Library (const std::string& bundlePath, const std::string& pluginUri)
    : bundle (bundlePath.back() == '/' ? bundlePath : bundlePath + "/"),
      uri (pluginUri)
{
    // Read this bundle alone, whatever else the machine has installed.
    auto* world = lilv_world_new();
    auto* bundleNode = lilv_new_file_uri (world, nullptr, bundle.c_str());
    lilv_world_load_bundle (world, bundleNode);

    auto* uriNode = lilv_new_uri (world, uri.c_str());
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);

    if (plugin == nullptr)
    {
        error = "no plug-in " + uri + " in " + bundle;
    }
    else
    {
        auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        auto* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

        // Each port adds one entry to both vectors, whatever its kind, so that a port's index is
        // also its index in them.
        for (uint32_t index = 0; index < lilv_plugin_get_num_ports (plugin); ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, index);
            const auto isInput = lilv_port_is_a (plugin, port, inputClass);
            auto kind = PortKind::other;
            auto defaultValue = 0.0f;

            if (lilv_port_is_a (plugin, port, audioClass))
            {
                kind = isInput ? PortKind::audioInput : PortKind::audioOutput;
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                kind = isInput ? PortKind::atomInput : PortKind::atomOutput;
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                kind = PortKind::control;
                LilvNode* defaultNode = nullptr;
                // lilv hands over the nodes it returns here, so they are freed below; a port
                // without a default leaves the pointer null.
                lilv_port_get_range (plugin, port, &defaultNode, nullptr, nullptr);
                defaultValue = numberOr (defaultNode, 0.0f);
                lilv_node_free (defaultNode);
            }

            ports.push_back (kind);
            controlDefaults.push_back (defaultValue);
        }

        if (lilv_plugin_has_latency (plugin))
            latencyPort = (int) lilv_plugin_get_latency_port_index (plugin);

        // The parameters: the control inputs with no designation of LV2's (the plug-in's enabled
        // and free-wheeling inputs have one), each also a property a host sets with patch:Set.
        auto* designationKey = lilv_new_uri (world, LV2_CORE__designation);

        for (uint32_t index = 0; index < lilv_plugin_get_num_ports (plugin); ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, index);

            // The control kind covers both directions, so the class is asked again to leave out
            // control outputs.
            if (ports[index] != PortKind::control || ! lilv_port_is_a (plugin, port, inputClass))
                continue;

            auto* designation = lilv_port_get (plugin, port, designationKey);
            const auto designated = designation != nullptr;
            lilv_node_free (designation);

            if (designated)
                continue;

            LilvNode *minimum = nullptr, *maximum = nullptr;
            lilv_port_get_range (plugin, port, nullptr, &minimum, &maximum);
            const std::string propertyUri = uri + ":" + lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            // With the plug-in urn:a and the port symbol gain, the property is urn:a:gain. A port
            // without bounds ranges from 0 to 1.
            parameters.push_back ({ map (propertyUri.c_str()), propertyUri, numberOr (minimum, 0.0f),
                                    numberOr (maximum, 1.0f), controlDefaults[index], index });
            lilv_node_free (minimum);
            lilv_node_free (maximum);
        }

        lilv_node_free (designationKey);

        char* libraryPath = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (plugin)), nullptr);
        // Binding every symbol now makes an unresolved function fail here, with a message from
        // dlerror, rather than at its first call.
        library = dlopen (libraryPath, RTLD_NOW | RTLD_LOCAL);
        lilv_free (libraryPath);

        if (library == nullptr)
        {
            error = dlerror();
        }
        else
        {
            const auto findDescriptor = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
            const auto findUiDescriptor =
                reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));

            // The library lists its descriptors by index and ends the list with null.
            for (uint32_t i = 0; findDescriptor != nullptr && descriptor == nullptr; ++i)
            {
                const auto* found = findDescriptor (i);

                if (found == nullptr)
                    break;

                if (uri == found->URI)
                    descriptor = found;
            }

            uiDescriptor = findUiDescriptor != nullptr ? findUiDescriptor (0) : nullptr;

            if (descriptor != nullptr && descriptor->extension_data != nullptr)
                state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));

            if (descriptor == nullptr || uiDescriptor == nullptr)
                error = "the library has no descriptor for " + uri + " or its editor";
        }

        for (auto* node : { audioClass, controlClass, atomClass, inputClass })
            lilv_node_free (node);
    }

    lilv_node_free (uriNode);
    lilv_node_free (bundleNode);
    // Nodes belong to the world, so they must be freed before it.
    lilv_world_free (world);
}

Lv2Library::~Lv2Library()
{
    // The descriptors point into the library, so every instance must be gone by now.
    if (library != nullptr)
        dlclose (library);
}

LV2_URID Lv2Library::map (const char* uriToMap)
{
    const std::lock_guard<std::mutex> lock { mapLock };

    if (const auto found = ids.find (uriToMap); found != ids.end())
        return found->second;

    // The id is the string's index: with one entry already there, the first URI mapped gets 1. LV2
    // reserves 0 for failure.
    uris.emplace_back (uriToMap);
    return ids[uriToMap] = (LV2_URID) (uris.size() - 1);
}

const char* Lv2Library::unmap (LV2_URID urid)
{
    const std::lock_guard<std::mutex> lock { mapLock };
    // The pointer outlives the lock because entries are never removed or changed.
    return urid < uris.size() ? uris[urid].c_str() : nullptr;
}

LV2_URID Lv2Library::mapFunction (LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<Lv2Library*> (handle)->map (uri);
}

const char* Lv2Library::unmapFunction (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    return static_cast<Lv2Library*> (handle)->unmap (urid);
}

} // namespace vn::test
