// Entry point of the updater tests: every process works in a fresh home folder of its own.
#include "UpdaterTestSupport.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace tinar::test
{
namespace
{
bool isListingOnly (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--gtest_list_tests", 18) == 0)
            return true;
    return false;
}
} // namespace
} // namespace tinar::test

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    if (tinar::test::isListingOnly (argc, argv))
        return RUN_ALL_TESTS();

    // A child of the two-process test shares its parent's home, namespace and certificates.
    if (const char* root = std::getenv ("KIVRA_TEST_CHILD_ROOT"))
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        tinar::test::useSharedRoot (root);
        return tinar::test::runDownloadChild();
    }

    tinar::test::setUpEnvironment();

    // The test server writes to connections the client may already have dropped.
    std::signal (SIGPIPE, SIG_IGN);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    tinar::test::getTestRoot().deleteRecursively();
    return result;
}
