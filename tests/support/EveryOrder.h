#pragma once

#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vn::test
{
/** Runs a scenario once for every sequence of the choices it makes (which thread takes the next
    step, which operation comes next), replaying it from its start each time: the scenario builds
    its objects afresh and must make the same choices, with the same numbers of options, for the
    same answers.
*/
class EveryOrder
{
public:
    /** One of `options`, 0 when there is only one. */
    size_t choose (size_t options)
    {
        if (options <= 1)
            return 0;

        if (depth == path.size())
            path.push_back ({ 0, options });
        else if (path[depth].second != options)
            throw std::logic_error ("the scenario made other choices when replayed");

        return path[depth++].first;
    }

    /** The choices made so far in this run, for a failure's message. */
    std::vector<size_t> choicesSoFar() const
    {
        std::vector<size_t> made;

        for (size_t i = 0; i < depth; ++i)
            made.push_back (path[i].first);

        return made;
    }

    /** Runs `scenario (*this)` for every sequence of choices; returns how many runs were made. */
    template <typename Scenario>
    size_t forEach (Scenario&& scenario)
    {
        path.clear();
        size_t runs = 0;

        do
        {
            depth = 0;
            scenario (*this);
            ++runs;
            path.resize (depth);
        } while (advance());

        return runs;
    }

private:
    bool advance()
    {
        while (! path.empty())
        {
            if (++path.back().first < path.back().second)
                return true;

            path.pop_back();
        }

        return false;
    }

    std::vector<std::pair<size_t, size_t>> path; // (choice, options) at each choice of the run
    size_t depth = 0;
};
} // namespace vn::test
