#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace vn::test
{

/** Failures noted by host threads, reported once on the test's thread: the first few in full. */
class FailureLog
{
public:
    void add (const std::string& message)
    {
        const std::lock_guard<std::mutex> lock { mutex };

        if (messages.size() < 10)
            messages.push_back (message);

        ++count;
    }

    void report() const
    {
        const std::lock_guard<std::mutex> lock { mutex };

        for (const auto& message : messages)
            ADD_FAILURE() << message;

        if (count > messages.size())
            ADD_FAILURE() << (count - messages.size()) << " more failures of host threads";
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> messages;
    size_t count = 0;
};

} // namespace vn::test
