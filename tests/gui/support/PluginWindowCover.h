#pragma once

#include "PollUntil.h"
#include "XDisplay.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace vn::test::gui
{

/** Takes turns until the plug-in's own window, inside the host's window, covers every place that
    `placesFrom` gives, so that the X server hands input there to the plug-in: the window manager
    may move the host's window after it shows, and the plug-in's own window may come later.
    `placesFrom` gets the host window's top-left corner on the screen as it stands at each look, and
    gives the places on the screen. The places then; nothing when the deadline came first.
*/
template <typename Places, typename Turn>
std::optional<std::vector<juce::Point<int>>> waitUntilThePlugInsWindowCovers (const XDisplay& display,
                                                                              unsigned long hostWindow,
                                                                              Places&& placesFrom,
                                                                              std::chrono::steady_clock::duration deadline,
                                                                              Turn&& turn)
{
    std::vector<juce::Point<int>> places;

    const auto covered = pollUntil (
        [&] {
            places = placesFrom (display.getScreenPosition (hostWindow).value_or (juce::Point<int>()));
            return std::all_of (places.begin(), places.end(),
                                [&] (juce::Point<int> place) { return display.showsPluginWindowAt (place, hostWindow); });
        },
        deadline, std::forward<Turn> (turn));

    return covered ? std::optional<std::vector<juce::Point<int>>> (places) : std::nullopt;
}

} // namespace vn::test::gui
