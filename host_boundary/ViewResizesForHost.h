#pragma once

#include "LatestForHost.h"
#include "PluginCodeGate.h"

namespace vn::hostBoundary
{
/** The sizes a VST3 view's editor asks of the host's frame (IPlugFrame::resizeView), sent as
    LatestForHost has it.

    `frameOf()`, asked inside the gate, gives the frame while the view is attached with its editor,
    null otherwise; a call holds the frame in a `FramePtr` (the SDK's IPtr) while it is in the host.
    The sizes are counted apart from the view, which the host may release while one is in the host:
    the view's destructor calls viewGone() first, and the view keeps this before its editor's
    component, which may ask for a size while it goes.
*/
template <typename View, typename Frame, template <typename> typename FramePtr, typename Rect>
class ViewResizesForHost
{
public:
    /** Holds the gate from before the size not sent yet is withdrawn until the view has let its
        editor go.
    */
    class Removal
    {
    public:
        explicit Removal (LatestForHost<Rect>& latest) { latest.withdraw(); }

    private:
        ScopedPluginCodeEntry entry;
    };

    template <typename FrameOf>
    ViewResizesForHost (View* view, FrameOf frameOf)
        : latest (LatestForHost<Rect>::template throughFrame<FramePtr, Frame> (view, std::move (frameOf)))
    {}

    /** From the view's destructor, before anything of the view goes. */
    void viewGone()
    {
        const ScopedPluginCodeEntry entry;
        latest->ownerGone();
    }

    /** As the host removes a view that has its editor: kept while the editor goes. */
    [[nodiscard]] Removal viewRemoved() { return Removal { *latest }; }

    /** Inside the gate, where the editor would resize the host's frame (LatestForHost): false
        when the caller resizes it at once.
    */
    bool postFromAMessage (Rect size) { return latest->postFromAMessage (size); }

private:
    const typename LatestForHost<Rect>::Ptr latest;
};
} // namespace vn::hostBoundary
