/*
 * Raises real signals in the test process and checks that each becomes one call of the request
 * callback. The call must come from the event loop, not from inside raise(), so each test notes
 * the count, raises, then spins the loop until the count changes. The QCoreApplication is made
 * before the QuitSignals that relies on its loop.
 */
#include "app/QuitSignals.h"
#include "../support/SpinUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>

namespace kestrove::testing {
namespace {

TEST(QuitSignals, TermAndIntBecomeRequestsOnTheMainLoop) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    int requests = 0;
    {
        // The inner block ends the object's life before the last raise, which must then add no
        // request.
        QuitSignals signals_([&] { ++requests; });
        ASSERT_TRUE(signals_.installed());
        for (int signal : {SIGTERM, SIGINT}) {
            const int before = requests;
            ::raise(signal); // the process lives on
            EXPECT_EQ(requests, before) << "handled on the loop, not in the handler";
            testing::spinUntil([&] { return requests != before; }, 2000);
            EXPECT_EQ(requests, before + 1) << signal;
        }
    }
    ::raise(SIGTERM); // ignored once the handlers are gone
    // Gives a stray request the chance to arrive before the count is checked: 2, one for each
    // signal in the loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 2);
}

TEST(QuitSignals, HangUpAndQuitAskForTheOrderlyStopToo) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    int requests = 0;
    QuitSignals signals_([&] { ++requests; });
    ASSERT_TRUE(signals_.installed());
    for (int signal : {SIGHUP, SIGQUIT}) {
        const int before = requests;
        ::raise(signal); // without the handler either would end the process
        testing::spinUntil([&] { return requests != before; }, 2000);
        EXPECT_EQ(requests, before + 1) << signal;
    }
}

} // namespace
} // namespace kestrove::testing
