// A minimal LV2 host on lilv: instantiates a plug-in, activates it and carries out the actions
// given on the command line, printing every parameter value the plug-in sends on its output
// atom port ("patch:Set" messages) after each block.
//
//   zorch2-lv2-probe [option]... <plugin URI> <action>...
//
// Options:
//   --features=SET     what the host offers at instantiation (default full):
//                        full      urid:map and unmap, bufs:boundedBlockLength, and opts:options
//                                  with the block lengths as 4-byte atom:Int (maximum 256)
//                        audacity  the same with the block lengths as 8-byte atom:Int, as
//                                  Audacity gives them
//                        unbounded the options of "full" without bufs:boundedBlockLength
//                        map-only  urid:map alone, as GStreamer and lv2file
//   --unconnected-atom-ports   leave both atom ports unconnected, as hosts that do not speak
//                              atoms do
//   --audio=FILE       play a stereo test signal instead of silence, and write every block's
//                      input and output there as 32-bit floats, a frame a line of four
//                      (in left, in right, out left, out right) in binary
//
// Actions, in order:
//   run            one block of 256 samples (the maximum block length the host announces)
//   run:N          one block of N samples
//   reactivate     deactivate and activate the instance again, as hosts do around a latency probe
//   restore:FILE   restore a state text (as JUCE's wrapper stores it) read from FILE
//   save:FILE      write the state text the plug-in saves to FILE
//   set:SYMBOL=V   set the control input port SYMBOL to V for the blocks that follow
//   sockets        print the peer address of every connected Unix socket of this process
//
// The plug-in is found on LV2_PATH. Output: a line "run N" before the N-th block's messages,
// then one line "<parameter URI> <value>" per message, "latency L" with the latency port's value
// after the last action, and "end" once the instance and the world are freed; for "sockets", one
// line "socket <peer>" per connected socket (an abstract address starts with '@'). A plug-in that
// refuses the instance: "cannot instantiate" and exit code 3.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t blockSize = 256;
constexpr double sampleRate = 48000.0;

/** The test signal of --audio: two tones, one a channel, below full scale. */
float testSignal (int channel, uint64_t frame)
{
    const auto frequency = channel == 0 ? 220.0 : 331.0;
    return (float) (0.5 * std::sin (2.0 * M_PI * frequency * (double) frame / sampleRate));
}

struct UridTable
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris { "" };

    LV2_URID map (const char* uri)
    {
        if (const auto found = ids.find (uri); found != ids.end())
            return found->second;

        uris.emplace_back (uri);
        return ids[uri] = (LV2_URID) (uris.size() - 1);
    }

    static LV2_URID mapFunction (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridTable*> (handle)->map (uri);
    }

    static const char* unmapFunction (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        auto& table = *static_cast<UridTable*> (handle);
        return urid < table.uris.size() ? table.uris[urid].c_str() : nullptr;
    }
};

struct StateText
{
    std::string text;
    LV2_URID key, stringType;
};

const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    const auto& state = *static_cast<const StateText*> (handle);

    if (key != state.key)
        return nullptr;

    *size = state.text.size() + 1;
    *type = state.stringType;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return state.text.c_str();
}

/** Prints the peer of every connected Unix socket among this process's open files. */
void printSocketPeers()
{
    auto* folder = opendir ("/proc/self/fd");

    if (folder == nullptr)
        return;

    while (const auto* entry = readdir (folder))
    {
        const auto fd = std::atoi (entry->d_name);
        sockaddr_un address {};
        socklen_t length = sizeof (address);

        if (entry->d_name[0] == '.' || getpeername (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0
            || address.sun_family != AF_UNIX || length <= sizeof (sa_family_t))
            continue;

        const auto pathLength = (size_t) length - offsetof (sockaddr_un, sun_path);
        std::string peer (address.sun_path, pathLength);

        if (! peer.empty() && peer[0] == '\0')
            peer[0] = '@';

        std::cout << "socket " << peer.c_str() << "\n";
    }

    closedir (folder);
}
} // namespace

int main (int argc, char* argv[])
{
    std::string featureSet = "full", audioPath;
    auto connectAtomPorts = true;
    auto firstArgument = 1;

    for (; firstArgument < argc && std::string (argv[firstArgument]).rfind ("--", 0) == 0; ++firstArgument)
    {
        const std::string option (argv[firstArgument]);

        if (option.rfind ("--features=", 0) == 0)
            featureSet = option.substr (11);
        else if (option == "--unconnected-atom-ports")
            connectAtomPorts = false;
        else if (option.rfind ("--audio=", 0) == 0)
            audioPath = option.substr (8);
        else
        {
            std::cerr << "unknown option: " << option << "\n";
            return 2;
        }
    }

    if (argc - firstArgument < 1)
    {
        std::cerr << "usage: zorch2-lv2-probe [option]... <plugin URI> <action>...\n";
        return 2;
    }

    const char* const pluginUri = argv[firstArgument];

    // The longest block the actions play, which the buffers must hold.
    uint32_t longestBlock = blockSize;
    for (int i = firstArgument + 1; i < argc; ++i)
        if (std::string (argv[i]).rfind ("run:", 0) == 0)
            longestBlock = std::max (longestBlock, (uint32_t) std::stoul (argv[i] + 4));

    UridTable urids;
    LV2_URID_Map map { &urids, UridTable::mapFunction };
    LV2_URID_Unmap unmap { &urids, UridTable::unmapFunction };

    const auto atomInt = urids.map (LV2_ATOM__Int);
    const int32_t maxBlock = (int32_t) blockSize, minBlock = 1;
    const int64_t maxBlockOf8Bytes = maxBlock, minBlockOf8Bytes = minBlock;
    const auto sizeOfLengths = featureSet == "audacity" ? sizeof (int64_t) : sizeof (int32_t);
    const void* const maxValue = featureSet == "audacity" ? (const void*) &maxBlockOf8Bytes : &maxBlock;
    const void* const minValue = featureSet == "audacity" ? (const void*) &minBlockOf8Bytes : &minBlock;
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), (uint32_t) sizeOfLengths, atomInt, maxValue },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), (uint32_t) sizeOfLengths, atomInt, minValue },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    const LV2_Feature mapFeature { LV2_URID__map, &map }, unmapFeature { LV2_URID__unmap, &unmap },
        boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr }, optionsFeature { LV2_OPTIONS__options, options };
    std::vector<const LV2_Feature*> features { &mapFeature };

    if (featureSet == "full" || featureSet == "audacity")
        features.insert (features.end(), { &unmapFeature, &boundedFeature, &optionsFeature });
    else if (featureSet == "unbounded")
        features.insert (features.end(), { &unmapFeature, &optionsFeature });
    else if (featureSet != "map-only")
    {
        std::cerr << "unknown feature set: " << featureSet << "\n";
        return 2;
    }

    features.push_back (nullptr);

    auto* world = lilv_world_new();
    lilv_world_load_all (world);

    auto* uri = lilv_new_uri (world, pluginUri);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);

    if (plugin == nullptr)
    {
        std::cerr << "plug-in not found: " << pluginUri << "\n";
        return 1;
    }

    auto* instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());

    if (instance == nullptr)
    {
        std::cerr << "cannot instantiate " << pluginUri << "\n";
        return 3;
    }

    auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    auto* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<std::vector<float>> audio (numPorts, std::vector<float> (longestBlock, 0.0f));
    std::vector<float> controls (numPorts, 0.0f);
    std::vector<std::vector<uint64_t>> atoms (numPorts); // 8-byte aligned, as atoms must be
    std::vector<uint32_t> atomOutputs, atomInputs, audioInputs, audioOutputs;
    auto latencyPort = -1;

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            lilv_instance_connect_port (instance, index, audio[index].data());
            (lilv_port_is_a (plugin, port, inputClass) ? audioInputs : audioOutputs).push_back (index);
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
            controls[index] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
            lilv_node_free (defaultValue);
            lilv_instance_connect_port (instance, index, &controls[index]);

            if (lilv_plugin_has_latency (plugin) && index == lilv_plugin_get_latency_port_index (plugin))
                latencyPort = (int) index;
        }
        else if (lilv_port_is_a (plugin, port, atomClass) && ! connectAtomPorts)
        {
            lilv_instance_connect_port (instance, index, nullptr);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            atoms[index].assign (8192, 0);
            lilv_instance_connect_port (instance, index, atoms[index].data());
            (lilv_port_is_a (plugin, port, inputClass) ? atomInputs : atomOutputs).push_back (index);
        }
        else
        {
            lilv_instance_connect_port (instance, index, nullptr);
        }
    }

    const auto sequenceType = urids.map (LV2_ATOM__Sequence), chunkType = urids.map (LV2_ATOM__Chunk),
               objectType = urids.map (LV2_ATOM__Object), floatType = urids.map (LV2_ATOM__Float),
               patchSet = urids.map (LV2_PATCH__Set), patchProperty = urids.map (LV2_PATCH__property),
               patchValue = urids.map (LV2_PATCH__value);

    std::ofstream audioFile;
    if (! audioPath.empty())
        audioFile.open (audioPath, std::ios::binary);

    uint64_t framesPlayed = 0;
    auto runs = 0;
    const auto runBlock = [&] (uint32_t length) {
        for (size_t channel = 0; channel < audioInputs.size() && audioFile.is_open(); ++channel)
            for (uint32_t frame = 0; frame < length; ++frame)
                audio[audioInputs[channel]][frame] = testSignal ((int) channel, framesPlayed + frame);

        for (const auto index : atomInputs)
        {
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atoms[index].data());
            sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
            sequence->atom.type = sequenceType;
            sequence->body.unit = 0;
            sequence->body.pad = 0;
        }

        for (const auto index : atomOutputs)
        {
            auto* atom = reinterpret_cast<LV2_Atom*> (atoms[index].data());
            atom->size = (uint32_t) (atoms[index].size() * sizeof (uint64_t) - sizeof (LV2_Atom));
            atom->type = chunkType;
        }

        lilv_instance_run (instance, length);
        std::cout << "run " << ++runs << "\n";

        if (audioFile.is_open() && audioInputs.size() == 2 && audioOutputs.size() == 2)
            for (uint32_t frame = 0; frame < length; ++frame)
                for (const auto index : { audioInputs[0], audioInputs[1], audioOutputs[0], audioOutputs[1] })
                    audioFile.write (reinterpret_cast<const char*> (&audio[index][frame]), sizeof (float));

        framesPlayed += length;

        for (const auto index : atomOutputs)
        {
            const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (atoms[index].data());

            if (sequence->atom.type != sequenceType)
                continue;

            LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
            {
                if (event->body.type != objectType)
                    continue;

                const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

                if (object->body.otype != patchSet)
                    continue;

                const LV2_Atom* property = nullptr;
                const LV2_Atom* value = nullptr;
                lv2_atom_object_get (object, patchProperty, &property, patchValue, &value, 0);

                if (property != nullptr && value != nullptr && value->type == floatType)
                    std::cout << urids.uris[reinterpret_cast<const LV2_Atom_URID*> (property)->body] << " "
                              << reinterpret_cast<const LV2_Atom_Float*> (value)->body << "\n";
            }
        }
    };

    const auto* stateInterface =
        static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));

    const auto save = [&] (const std::string& path) {
        StateText state { {}, urids.map ((std::string (pluginUri) + ":StateString").c_str()),
                          urids.map (LV2_ATOM__String) };
        const auto store = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                               uint32_t) -> LV2_State_Status {
            auto& text = *static_cast<StateText*> (handle);
            if (key != text.key || type != text.stringType)
                return LV2_STATE_ERR_BAD_TYPE;
            text.text.assign (static_cast<const char*> (value), size > 0 ? size - 1 : 0);
            return LV2_STATE_SUCCESS;
        };

        if (stateInterface == nullptr
            || stateInterface->save (lilv_instance_get_handle (instance), store, &state, 0, features.data())
                   != LV2_STATE_SUCCESS)
            return false;

        std::ofstream (path) << state.text;
        return true;
    };

    const auto setPort = [&] (const std::string& symbolAndValue) {
        const auto equals = symbolAndValue.find ('=');
        auto* symbol = lilv_new_string (world, symbolAndValue.substr (0, equals).c_str());
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        lilv_node_free (symbol);

        if (port == nullptr || equals == std::string::npos || ! lilv_port_is_a (plugin, port, controlClass))
            return false;

        controls[lilv_port_get_index (plugin, port)] = std::stof (symbolAndValue.substr (equals + 1));
        return true;
    };

    const auto restore = [&] (const std::string& path) {
        std::ifstream file (path);
        std::stringstream text;
        text << file.rdbuf();

        const StateText state { text.str(), urids.map ((std::string (pluginUri) + ":StateString").c_str()),
                                urids.map (LV2_ATOM__String) };
        return stateInterface != nullptr
               && stateInterface->restore (lilv_instance_get_handle (instance), retrieve,
                                           const_cast<StateText*> (&state), 0, features.data())
                      == LV2_STATE_SUCCESS;
    };

    auto exitCode = 0;
    lilv_instance_activate (instance);

    for (int i = firstArgument + 1; i < argc && exitCode == 0; ++i)
    {
        const std::string action (argv[i]);

        if (action == "run")
        {
            runBlock (blockSize);
        }
        else if (action.rfind ("run:", 0) == 0)
        {
            runBlock ((uint32_t) std::stoul (action.substr (4)));
        }
        else if (action == "reactivate")
        {
            lilv_instance_deactivate (instance);
            lilv_instance_activate (instance);
        }
        else if (action.rfind ("restore:", 0) == 0)
        {
            if (! restore (action.substr (8)))
            {
                std::cerr << "cannot restore the state\n";
                exitCode = 1;
            }
        }
        else if (action.rfind ("save:", 0) == 0)
        {
            if (! save (action.substr (5)))
            {
                std::cerr << "cannot save the state\n";
                exitCode = 1;
            }
        }
        else if (action.rfind ("set:", 0) == 0)
        {
            if (! setPort (action.substr (4)))
            {
                std::cerr << "no control port to set: " << action << "\n";
                exitCode = 2;
            }
        }
        else if (action == "sockets")
        {
            printSocketPeers();
        }
        else
        {
            std::cerr << "unknown action: " << action << "\n";
            exitCode = 2;
        }
    }

    if (latencyPort >= 0)
        std::cout << "latency " << controls[(size_t) latencyPort] << "\n";

    std::cout.flush();
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);

    for (auto* node : { audioClass, controlClass, atomClass, inputClass, uri })
        lilv_node_free (node);

    lilv_world_free (world);
    std::cout << "end" << std::endl;
    return exitCode;
}
