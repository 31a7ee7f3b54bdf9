#pragma once

#include "Lv2Library.h"

#include <lv2/options/options.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vn::test
{

/** One instance of the built LV2, made and driven as an LV2 host does, from whichever thread
    calls it: instantiate, connect, activate, run with parameter changes on the atom input,
    state saved and restored through the state interface, the editor opened into a parent
    window and idled, and cleanup.
*/
class Lv2Instance
{
public:
    static constexpr uint32_t blockSize = 256;
    static constexpr double sampleRate = 48000.0;
    /** A block's length in time: a device's pace between blocks. */
    static constexpr std::chrono::microseconds blockTime { blockSize * 1000000 / (uint32_t) sampleRate };

    explicit Lv2Instance (Lv2Library& library);
    ~Lv2Instance();

    bool isValid() const { return handle != nullptr; }

    /** Changes go to the parameters' control ports from now on, as a host that does not speak
        atoms sets them, rather than as patch:Set messages.
    */
    void sendChangesThroughPorts() { changesThroughPorts = true; }

    /** One block of noise, with the given parameters (URID and value) changed: as patch:Set
        messages, or on their control ports.
    */
    void run (const std::vector<std::pair<LV2_URID, float>>& changes, std::minstd_rand& random);

    /** One block with the changes a host's threads queued for it: taken from the queue under the
        host's lock, which the block itself runs without. Returns the changes it ran with.
    */
    std::vector<std::pair<LV2_URID, float>>
        runQueued (std::mutex& hostLock, std::vector<std::pair<LV2_URID, float>>& queued, std::minstd_rand& random);

    /** Every parameter set at once, then one block so the plug-in takes them. */
    void setEveryParameter (float positionInRange, std::minstd_rand& random);

    /** Deactivates and activates the instance again on the calling thread, as a host does that
        re-activates a plug-in from the thread that runs it.
    */
    void reactivate();

    std::string saveState();
    bool restoreState (const std::string& text);

    /** What the editor writes to a port (LV2UI_Write_Function's arguments after the controller). */
    using EditorWrite = std::function<void (uint32_t port, uint32_t size, uint32_t protocol, const void* data)>;

    /** What the editor asks of the host's window (LV2UI_Resize's ui_resize); returns 0 when done. */
    using EditorResize = std::function<int (int width, int height)>;

    /** A gesture the editor tells the host of (LV2UI_Touch's touch): a port grabbed or let go. */
    using EditorTouch = std::function<void (uint32_t port, bool grabbed)>;

    /** Opens the editor inside an X window (the host's parent widget), its port writes, resizes
        and gestures going to the functions given (ui:touch is offered only with a function for
        it); false when it cannot.
    */
    bool openEditor (unsigned long parentWindow,
                     EditorWrite onWrite = {},
                     EditorResize onResize = {},
                     EditorTouch onTouch = {});
    void idleEditor();
    void closeEditor();

    /** Whether every output sample of the last block was finite. */
    bool lastOutputWasFinite() const;

    /** The patch:Set messages (parameter URID and value) the plug-in sent in the last block. */
    std::vector<std::pair<LV2_URID, float>> reportedParameterValues() const;

    /** The latency the plug-in wrote to its latency port in the last block; -1 without the port. */
    float reportedLatency() const;

private:
    /** Takes the library's instantiation lock, noting how long that took (see Lv2Library::calls). */
    std::unique_lock<std::mutex> lockInstantiation();

    Lv2Library& library;
    const int32_t maximumBlock = (int32_t) blockSize;
    LV2_Options_Option options[3];
    LV2_Feature mapFeature, unmapFeature, boundedFeature, optionsFeature;
    const LV2_Feature* features[5];

    LV2_Handle handle = nullptr;
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    std::vector<std::vector<uint64_t>> atoms; // 8-byte aligned, as atoms must be

    static void writeFromEditor (LV2UI_Controller, uint32_t port, uint32_t size, uint32_t protocol, const void* data);
    static int resizeFromEditor (LV2UI_Feature_Handle instance, int width, int height);
    static void touchFromEditor (LV2UI_Feature_Handle instance, uint32_t port, bool grabbed);

    bool changesThroughPorts = false;
    LV2UI_Handle editor = nullptr;
    EditorWrite editorWrite;
    EditorResize editorResize;
    EditorTouch editorTouch;
    LV2UI_Resize resizeFeatureData { this, resizeFromEditor };
    LV2UI_Touch touchFeatureData { this, touchFromEditor };
    LV2UI_Widget editorWidget = nullptr;
};

} // namespace vn::test
