#include "tuning/TuningTableTripleBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

using namespace tinar;

namespace
{
/** A table whose every field carries the serial, so a torn or mixed copy shows. */
void tag (TuningTable& t, int serial)
{
    for (int n = 0; n < kNumMidiNotes; ++n)
    {
        t.frequency[n] = serial + n * 1e-3;
        t.available[n] = static_cast<uint8_t> (serial + n);
    }
    t.stepsPerPeriod = serial;
    t.periodRatio = serial;
    t.standard = (serial & 1) != 0;
}

TuningTable tagged (int serial)
{
    TuningTable t;
    tag (t, serial);
    return t;
}

bool isWhole (const TuningTable& t)
{
    const int serial = t.stepsPerPeriod;
    for (int n = 0; n < kNumMidiNotes; ++n)
        if (t.frequency[n] != serial + n * 1e-3 || t.available[n] != static_cast<uint8_t> (serial + n))
            return false;
    return t.periodRatio == serial && t.standard == ((serial & 1) != 0);
}

bool sameBytes (const TuningTable& a, const TuningTable& b)
{
    return std::memcmp (&a, &b, sizeof (TuningTable)) == 0;
}
} // namespace

TEST (TuningTableTripleBuffer, FreshBufferHolds12TetAndHasNothingToAcquire)
{
    auto buffer = std::make_unique<TuningTableTripleBuffer>();
    EXPECT_DOUBLE_EQ (buffer->readSlot().frequency[69], 440.0);
    EXPECT_TRUE (buffer->readSlot().standard);

    TuningTable live = tagged (7);
    const TuningTable before = live;
    EXPECT_FALSE (buffer->acquire (live));
    EXPECT_TRUE (sameBytes (live, before));
    EXPECT_FALSE (buffer->acquire());
}

TEST (TuningTableTripleBuffer, AcquireLandsOnTheNewestOfSeveralPublishes)
{
    auto buffer = std::make_unique<TuningTableTripleBuffer>();
    for (int serial = 1; serial <= 3; ++serial)
        buffer->publish (tagged (serial));

    TuningTable live;
    ASSERT_TRUE (buffer->acquire (live));
    EXPECT_EQ (live.stepsPerPeriod, 3);
    EXPECT_TRUE (isWhole (live));

    const TuningTable before = live;
    EXPECT_FALSE (buffer->acquire (live));
    EXPECT_TRUE (sameBytes (live, before));

    buffer->publish (tagged (4));
    ASSERT_TRUE (buffer->acquire (live));
    EXPECT_EQ (live.stepsPerPeriod, 4);
}

TEST (TuningTableTripleBuffer, WriterNeverTouchesTheSlotTheReaderHolds)
{
    auto buffer = std::make_unique<TuningTableTripleBuffer>();
    buffer->publish (tagged (1));
    ASSERT_TRUE (buffer->acquire());

    // In-place writes and publishes, as the engine does with its display record.
    for (int serial = 2; serial < 12; ++serial)
    {
        tag (buffer->writeSlot(), serial);
        buffer->publish();
        EXPECT_EQ (buffer->readSlot().stepsPerPeriod, 1);
        EXPECT_TRUE (isWhole (buffer->readSlot()));
    }

    ASSERT_TRUE (buffer->acquire());
    EXPECT_EQ (buffer->readSlot().stepsPerPeriod, 11);
    EXPECT_TRUE (isWhole (buffer->readSlot()));
}

// One thread publishes tables tagged with an increasing serial while another acquires them, by
// copy and in place by turns. The reader must never see a serial go back, nor a table mixed
// from two publishes. A ready index and a pending flag kept apart fail this: an acquire that
// interleaves with two publishes leaves the flag set over a slot already taken.
// The reader reads all the while, and the writer goes on until the reader has taken many
// tables, so the two threads interleave however the machine schedules them.
TEST (TuningTableTripleBuffer, TwoThreadsNeverSeeAnOlderOrTornTable)
{
    constexpr int kMinPublishes = 200000;
    constexpr int kMinAcquires = 1000;
    auto buffer = std::make_unique<TuningTableTripleBuffer>();
    std::atomic<bool> go { false };
    std::atomic<bool> stop { false };
    std::atomic<int> published { 0 };

    std::thread writer ([&] {
        while (! go.load())
        {
        }
        int serial = 0;
        while (serial < kMinPublishes || ! stop.load())
        {
            tag (buffer->writeSlot(), ++serial);
            buffer->publish();
        }
        published.store (serial);
    });

    int last = 0;
    int acquired = 0;
    int wentBack = 0;
    int torn = 0;
    int turn = 0;
    auto live = std::make_unique<TuningTable>();
    auto readOnce = [&] {
        const TuningTable* seen = nullptr;
        if ((turn++ & 1) == 0)
        {
            if (buffer->acquire (*live))
                seen = live.get();
        }
        else if (buffer->acquire())
        {
            seen = &buffer->readSlot();
        }
        if (seen == nullptr)
            return false;

        ++acquired;
        const int serial = seen->stepsPerPeriod;
        if (! isWhole (*seen))
            ++torn;
        if (serial <= last)
            ++wentBack;
        last = std::max (last, serial);
        return true;
    };

    go.store (true);
    while (published.load() == 0)
    {
        readOnce();
        if (acquired >= kMinAcquires)
            stop.store (true);
    }
    writer.join();
    // The writer's last publish is either taken already or still waiting.
    while (last < published.load() && readOnce())
    {
    }

    EXPECT_EQ (wentBack, 0);
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (last, published.load());
}
