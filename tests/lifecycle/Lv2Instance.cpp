/*
 * Hosts one plugin instance for tests and drives it through its whole life. The constructor
 * instantiates the plugin, connects its ports to buffers held by this object and activates it.
 * Each run then fills the inputs and processes one block, and the results stay in those buffers
 * for the query methods until the next run. Creation, reactivation, destruction and state calls
 * hold the library's instantiation lock, while run and the editor calls do not take it. A failed
 * instantiation leaves the handle null, so callers must rule that out before running, reactivating
 * or using state.
 */
#include "Lv2Instance.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <cmath>
#include <cstring>
#include <utility>

namespace vn::test
{
namespace
{
    // Comes to 131072 bytes per atom port. Counting in 64-bit words gives the buffers the 8-byte
    // alignment that atoms need.
    constexpr size_t atomCapacity = 16384; // in 8-byte words

    // Passed as the opaque handle through the plugin's save and restore calls, so the two
    // callbacks below can reach the text and the mapped identifiers they check.
    struct StateText
    {
        std::string text;
        LV2_URID key = 0, stringType = 0;
    };

    // Called back by the plugin during save. Only the one expected key with string type is
    // accepted; an empty value is refused too, because size - 1 would wrap around to a huge
    // length.
    LV2_State_Status
        storeText (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
    {
        auto& state = *static_cast<StateText*> (handle);

        if (key != state.key || type != state.stringType || size == 0)
            return LV2_STATE_ERR_BAD_TYPE;

        // The size counts the terminating zero, so "abc" arrives as 4 bytes and 3 characters are
        // kept.
        state.text.assign (static_cast<const char*> (value), size - 1);
        return LV2_STATE_SUCCESS;
    }

    // Called back by the plugin during restore. The returned pointer refers to the text inside the
    // StateText, so it is valid only while that object lives, which is until restoreState returns.
    // An unknown key yields null and leaves the output arguments untouched.
    const void* retrieveText (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        const auto& state = *static_cast<const StateText*> (handle);

        if (key != state.key)
            return nullptr;

        *size = state.text.size() + 1;
        *type = state.stringType;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return state.text.c_str();
    }
} // namespace

Lv2Instance::Lv2Instance (Lv2Library& libraryToUse)
    : library (libraryToUse)
{
    const auto atomInt = library.map (LV2_ATOM__Int);
    // Minimum and maximum point at the same variable, which tells the plugin that the block length
    // is fixed. The options carry its address, not a copy.
    options[0] = { LV2_OPTIONS_INSTANCE, 0,       library.map (LV2_BUF_SIZE__maxBlockLength),
                   sizeof (int32_t),     atomInt, &maximumBlock };
    options[1] = { LV2_OPTIONS_INSTANCE, 0,       library.map (LV2_BUF_SIZE__minBlockLength),
                   sizeof (int32_t),     atomInt, &maximumBlock };
    // The zeroed entry ends the option array, which has no separate count.
    options[2] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

    mapFeature = { LV2_URID__map, &library.mapFeature };
    unmapFeature = { LV2_URID__unmap, &library.unmapFeature };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    optionsFeature = { LV2_OPTIONS__options, options };
    features[0] = &mapFeature;
    features[1] = &unmapFeature;
    features[2] = &boundedFeature;
    features[3] = &optionsFeature;
    // The null ends the list. The same list is handed over again when state is saved or restored.
    features[4] = nullptr;

    // Held to the end of the constructor, so connecting the ports and activating are covered as
    // well as instantiating.
    const auto lock = lockInstantiation();
    handle = library.calls.time ("instantiate", [&] {
        return library.descriptor->instantiate (library.descriptor, sampleRate, library.bundle.c_str(), features);
    });

    // The port buffers stay empty here, and the destructor skips deactivate and cleanup for a null
    // handle.
    if (handle == nullptr)
        return;

    // All three containers are indexed by port number, with empty entries where a port is of
    // another kind. The plugin keeps the raw addresses connected below, so none of these buffers
    // may be resized or reallocated afterwards.
    const auto numPorts = library.ports.size();
    audio.assign (numPorts, {});
    controls = library.controlDefaults;
    atoms.assign (numPorts, {});

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        switch (library.ports[index])
        {
            case Lv2Library::PortKind::audioInput:
            case Lv2Library::PortKind::audioOutput:
                audio[index].assign (blockSize, 0.0f);
                library.descriptor->connect_port (handle, index, audio[index].data());
                break;
            case Lv2Library::PortKind::atomInput:
            case Lv2Library::PortKind::atomOutput:
                atoms[index].assign (atomCapacity, 0);
                library.descriptor->connect_port (handle, index, atoms[index].data());
                break;
            case Lv2Library::PortKind::control:
                library.descriptor->connect_port (handle, index, &controls[index]);
                break;
            case Lv2Library::PortKind::other:
                library.descriptor->connect_port (handle, index, nullptr);
                break;
        }
    }

    // LV2 lets a plugin leave activate and deactivate null, hence the checks here and in the other
    // lifecycle methods.
    if (library.descriptor->activate != nullptr)
        library.calls.time ("activate", [&] { library.descriptor->activate (handle); });
}

Lv2Instance::~Lv2Instance()
{
    // The editor goes first because it was given the plugin handle through instance access and
    // must not outlive it.
    closeEditor();

    if (handle == nullptr)
        return;

    const auto lock = lockInstantiation();

    if (library.descriptor->deactivate != nullptr)
        library.calls.time ("deactivate", [&] { library.descriptor->deactivate (handle); });

    library.calls.time ("cleanup", [&] { library.descriptor->cleanup (handle); });
}

// Cycles deactivate and activate on the same handle under a single lock. Port connections and
// control values are left as they are.
void Lv2Instance::reactivate()
{
    const auto lock = lockInstantiation();

    if (library.descriptor->deactivate != nullptr)
        library.calls.time ("deactivate", [&] { library.descriptor->deactivate (handle); });

    if (library.descriptor->activate != nullptr)
        library.calls.time ("activate", [&] { library.descriptor->activate (handle); });
}

// Waiting is timed under its own label, so contention between instances doesn't count towards the
// lifecycle call that follows. Ownership of the lock moves to the caller, whose scope decides when
// it is released.
std::unique_lock<std::mutex> Lv2Instance::lockInstantiation()
{
    return library.calls.time (Lv2Library::lockWait,
                               [&] { return std::unique_lock<std::mutex> { library.instantiationLock }; });
}

// Processes one block of noise, delivering the changes either as atom messages or as control port
// values, depending on changesThroughPorts.
void Lv2Instance::run (const std::vector<std::pair<LV2_URID, float>>& changes, std::minstd_rand& random)
{
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    const auto sequenceType = library.map (LV2_ATOM__Sequence), chunkType = library.map (LV2_ATOM__Chunk);

    for (uint32_t index = 0; index < library.ports.size(); ++index)
    {
        const auto kind = library.ports[index];

        if (kind == Lv2Library::PortKind::audioInput)
        {
            for (auto& sample : audio[index])
                sample = noise (random);
        }
        else if (kind == Lv2Library::PortKind::atomOutput)
        {
            // Before each block an output atom port must announce its free space: 131072 bytes
            // less the 8-byte atom header gives 131064. Resetting the type to Chunk also stops a
            // sequence from the previous block being read again as new output.
            auto* atom = reinterpret_cast<LV2_Atom*> (atoms[index].data());
            atom->size = (uint32_t) (atomCapacity * sizeof (uint64_t) - sizeof (LV2_Atom));
            atom->type = chunkType;
        }
        else if (kind == Lv2Library::PortKind::atomInput)
        {
            LV2_Atom_Forge forge;
            lv2_atom_forge_init (&forge, &library.mapFeature);
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atoms[index].data()),
                                       atomCapacity * sizeof (uint64_t));
            LV2_Atom_Forge_Frame sequence;
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);

            // An empty list with static lifetime lets the conditional below pick between two
            // references without copying the changes.
            static const std::vector<std::pair<LV2_URID, float>> none;

            for (const auto& [property, value] : changesThroughPorts ? none : changes)
            {
                LV2_Atom_Forge_Frame object;
                // Each change becomes a patch:Set object at frame 0, holding the property and its
                // float value. The object's frame must be popped before the next event, or later
                // writes would be counted as part of it.
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &object, 0, library.map (LV2_PATCH__Set));
                lv2_atom_forge_key (&forge, library.map (LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, property);
                lv2_atom_forge_key (&forge, library.map (LV2_PATCH__value));
                lv2_atom_forge_float (&forge, value);
                lv2_atom_forge_pop (&forge, &object);
            }

            lv2_atom_forge_pop (&forge, &sequence);
            reinterpret_cast<LV2_Atom*> (atoms[index].data())->type = sequenceType;
        }
    }

    // Control values persist into later blocks, unlike messages, which are sent once. A property
    // that matches no parameter is ignored.
    if (changesThroughPorts)
        for (const auto& [property, value] : changes)
            for (const auto& parameter : library.parameters)
                if (parameter.urid == property)
                    controls[parameter.port] = value;

    library.calls.during ("a block", [&] { library.descriptor->run (handle, blockSize); });
}

// Drains the queue and runs one block with its contents, returning what was delivered so the
// caller knows which changes this block received.
std::vector<std::pair<LV2_URID, float>> Lv2Instance::runQueued (std::mutex& hostLock,
                                                                std::vector<std::pair<LV2_URID, float>>& queued,
                                                                std::minstd_rand& random)
{
    std::vector<std::pair<LV2_URID, float>> changes;

    {
        const std::lock_guard<std::mutex> held { hostLock };
        // The lock covers only this swap, so other threads can queue more while the block runs.
        // Leaving the queue empty ensures each change is taken once.
        changes = std::exchange (queued, {});
    }

    run (changes, random);
    return changes;
}

// Maps the position linearly into each parameter's range and runs a block to deliver the values.
// With a range of -20 to 20, position 0.25 gives -20 + 0.25 * 40 = -10. Positions outside 0 to 1
// are not clamped.
void Lv2Instance::setEveryParameter (float positionInRange, std::minstd_rand& random)
{
    std::vector<std::pair<LV2_URID, float>> changes;

    for (const auto& parameter : library.parameters)
        changes.emplace_back (parameter.urid,
                              parameter.minimum + positionInRange * (parameter.maximum - parameter.minimum));

    run (changes, random);
}

// Returns an empty string on failure, which looks the same as a successful save of empty text.
std::string Lv2Instance::saveState()
{
    // The key is the plugin's URI with a suffix. It must match the one built in restoreState, or
    // saved text would not be found again.
    StateText text { {}, library.map ((library.uri + ":StateString").c_str()), library.map (LV2_ATOM__String) };
    const auto lock = lockInstantiation();

    if (library.calls.time (
            "save",
            [&] {
        return library.state->save (handle, storeText, &text, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
            })
        != LV2_STATE_SUCCESS)
        return {};

    return text.text;
}

bool Lv2Instance::restoreState (const std::string& text)
{
    StateText stateText { text, library.map ((library.uri + ":StateString").c_str()), library.map (LV2_ATOM__String) };
    const auto lock = lockInstantiation();

    return library.calls.time ("restore", [&] {
        return library.state->restore (handle, retrieveText, &stateText, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                       features);
    }) == LV2_STATE_SUCCESS;
}

// The callbacks are stored before the UI is created because it may write or resize while it is
// being built. This object is the UI's controller, so it must stay at the same address while the
// editor is open. Close an open editor before calling this again, since its pointer is
// overwritten.
bool Lv2Instance::openEditor (unsigned long parentWindow,
                              EditorWrite onWrite,
                              EditorResize onResize,
                              EditorTouch onTouch)
{
    editorWrite = std::move (onWrite);
    editorResize = std::move (onResize);
    editorTouch = std::move (onTouch);
    const LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, handle },
        parent { LV2_UI__parent, reinterpret_cast<void*> (parentWindow) },
        resizeFeature { LV2_UI__resize, &resizeFeatureData }, touchFeature { LV2_UI__touch, &touchFeatureData };
    // Without a touch callback that slot is null and ends the list early, so the UI sees no touch
    // support.
    const LV2_Feature* uiFeatures[] = { &mapFeature, &unmapFeature, &instanceAccess, &parent, &resizeFeature,
                                        editorTouch ? &touchFeature : nullptr, nullptr };

    editor = library.calls.during ("the editor's instantiate", [&] {
        return library.uiDescriptor->instantiate (library.uiDescriptor, library.uri.c_str(), library.bundle.c_str(),
                                                  writeFromEditor, this, &editorWidget, uiFeatures);
    });
    return editor != nullptr;
}

// Static entry points like this one turn the opaque pointer back into the instance and forward to
// the stored callback, doing nothing if none was given.
void Lv2Instance::writeFromEditor (LV2UI_Controller controller,
                                   uint32_t port,
                                   uint32_t size,
                                   uint32_t protocol,
                                   const void* data)
{
    if (const auto& write = static_cast<Lv2Instance*> (controller)->editorWrite)
        write (port, size, protocol, data);
}

void Lv2Instance::touchFromEditor (LV2UI_Feature_Handle instance, uint32_t port, bool grabbed)
{
    if (const auto& touch = static_cast<Lv2Instance*> (instance)->editorTouch)
        touch (port, grabbed);
}

// With no callback it returns 0, which LV2's resize feature defines as success.
int Lv2Instance::resizeFromEditor (LV2UI_Feature_Handle instance, int width, int height)
{
    const auto& resize = static_cast<Lv2Instance*> (instance)->editorResize;
    return resize ? resize (width, height) : 0;
}

// Does nothing without an open editor, or when the UI offers no idle interface; both the lookup
// function and its result may be null.
void Lv2Instance::idleEditor()
{
    if (editor == nullptr || library.uiDescriptor->extension_data == nullptr)
        return;

    if (const auto* idle =
            static_cast<const LV2UI_Idle_Interface*> (library.uiDescriptor->extension_data (LV2_UI__idleInterface)))
        library.calls.during ("the editor's idle", [&] { return idle->idle (editor); });
}

// Clearing the pointers makes a second call harmless, as when the destructor runs after an
// explicit close.
void Lv2Instance::closeEditor()
{
    if (editor != nullptr)
        library.calls.during ("the editor's cleanup", [this] { library.uiDescriptor->cleanup (editor); });

    editor = nullptr;
    editorWidget = nullptr;
}

// Checks the samples left by the latest block for NaN and infinity. It is also true before the
// first run, when the buffers hold zeros, and for a plugin without audio outputs.
bool Lv2Instance::lastOutputWasFinite() const
{
    for (uint32_t index = 0; index < library.ports.size(); ++index)
        if (library.ports[index] == Lv2Library::PortKind::audioOutput)
            for (const auto sample : audio[index])
                if (! std::isfinite (sample))
                    return false;

    return true;
}

// Collects the float values the plugin announced through patch:Set messages in the latest block,
// in the order they were written. A property set twice appears twice.
std::vector<std::pair<LV2_URID, float>> Lv2Instance::reportedParameterValues() const
{
    std::vector<std::pair<LV2_URID, float>> values;
    const auto sequenceType = library.map (LV2_ATOM__Sequence), objectType = library.map (LV2_ATOM__Object),
               floatType = library.map (LV2_ATOM__Float), setType = library.map (LV2_PATCH__Set),
               propertyKey = library.map (LV2_PATCH__property), valueKey = library.map (LV2_PATCH__value);

    for (uint32_t index = 0; index < library.ports.size(); ++index)
    {
        // Other port kinds have an empty vector here, so the pointer must not be read until the
        // port kind has been tested, which the next condition does first.
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (atoms[index].data());

        if (library.ports[index] != Lv2Library::PortKind::atomOutput || sequence->atom.type != sequenceType)
            continue;

        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

            if (event->body.type != objectType || object->body.otype != setType)
                continue;

            const LV2_Atom *property = nullptr, *value = nullptr;
            // The trailing 0 ends the list of keys to look up. A key missing from the object
            // leaves its pointer null.
            lv2_atom_object_get (object, propertyKey, &property, valueKey, &value, 0);

            if (property != nullptr && value != nullptr && value->type == floatType)
                values.emplace_back (reinterpret_cast<const LV2_Atom_URID*> (property)->body,
                                     reinterpret_cast<const LV2_Atom_Float*> (value)->body);
        }
    }

    return values;
}

// Gives -1 when the plugin has no latency port. Otherwise it reads the control value connected to
// that port, which is the library's default until the plugin writes to it.
float Lv2Instance::reportedLatency() const
{
    return library.latencyPort >= 0 ? controls[(size_t) library.latencyPort] : -1.0f;
}

} // namespace vn::test
