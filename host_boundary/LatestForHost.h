#pragma once

#include "OneCallInHost.h"
#include "PluginCodeGate.h"

#include <functional>
#include <optional>

namespace vn::hostBoundary
{
/** The last value of a kind for the host (a size for the editor's window), sent as OneCallInHost
    has it: values that come while one is in the host wait for it, and the last of them goes once it
    is back. Counted apart from its owner, which the host may release while a delivery is in the
    host: the owner's destructor, inside the gate, calls ownerGone(), and `prepare` (inside the
    gate) gives the call to make outside, or none when there is no host to take it.
*/
template <typename Value>
class LatestForHost : public juce::ReferenceCountedObject,
                      private juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LatestForHost>;
    using Prepare = std::function<std::function<void()> (Value)>;

    explicit LatestForHost (Prepare prepareIn)
        : prepare (std::move (prepareIn))
    {}
    ~LatestForHost() override { cancelPendingUpdate(); }

    /** Sizes sent through an LV2 host's ui:resize feature (`feature`, null where the host gave
        none), which lives as long as the UI that owns the sizes.
    */
    template <typename Feature>
    static Ptr throughResizeFeature (const Feature* feature)
    {
        return new LatestForHost ([feature] (Value size) -> std::function<void()>
        {
            if (feature == nullptr || feature->ui_resize == nullptr)
                return {};

            return [fn = feature->ui_resize, handle = feature->handle, size] { fn (handle, size.getWidth(), size.getHeight()); };
        });
    }

    /** Sizes sent through a VST3 view's frame (IPlugFrame::resizeView). `frameOf()`, asked inside
        the gate, gives the frame while the view is attached with its editor, null otherwise; the
        call holds the frame in a `FramePtr` (the SDK's IPtr) while it is in the host.
    */
    template <template <typename> typename FramePtr, typename Frame, typename View, typename FrameOf>
    static Ptr throughFrame (View* view, FrameOf frameOf)
    {
        return new LatestForHost ([view, frameOf] (Value size) -> std::function<void()>
        {
            auto* frame = frameOf();

            if (frame == nullptr)
                return {};

            return [held = FramePtr<Frame> (frame), view, size]() mutable { held->resizeView (view, &size); };
        });
    }

    /** Inside the gate, from the owner's destructor. */
    void ownerGone()
    {
        assertInsideTheGate();
        calls.ownerGone();
        prepare = nullptr;
        withdraw();
    }

    /** Inside the gate. */
    void post (Value value)
    {
        assertInsideTheGate();

        if (calls.isOwnerGone())
            return;

        pending = value;

        if (calls.postsWhatIsLeft())
            triggerAsyncUpdate();
    }

    /** Inside the gate, where the plug-in asks for a value: from a message, posts it and returns
        true; within a host's own call, which may want it before it returns, withdraws the one
        pending (the host's call has the latest) and returns false, for the caller to send it at
        once.
    */
    bool postFromAMessage (Value value)
    {
        if (PluginCodeGate::get().isDispatchingMessagesOnThisThread())
        {
            post (value);
            return true;
        }

        withdraw();
        return false;
    }

    /** Inside the gate: a value not sent yet no longer holds. */
    void withdraw()
    {
        assertInsideTheGate();
        pending.reset();
        cancelPendingUpdate();
    }

private:
    void handleAsyncUpdate() override
    {
        const Ptr keepAlive { this };

        if (! pending.has_value())
            return;

        if (! calls.mayCall())
        {
            if (calls.postsWhatIsLeft())
                triggerAsyncUpdate();

            return;
        }

        assertInsideTheGate();
        calls.make (prepare (*std::exchange (pending, std::nullopt)));

        if (pending.has_value() && calls.postsWhatIsLeft())
            triggerAsyncUpdate();
    }

    Prepare prepare;
    std::optional<Value> pending;
    OneCallInHost calls;

    JUCE_DECLARE_NON_COPYABLE (LatestForHost)
    JUCE_DECLARE_NON_MOVEABLE (LatestForHost)
};
} // namespace vn::hostBoundary
