/*
 * Tests SampleMemoryPool, which keeps float sample blocks for reuse between loads. Blocks are
 * given to it up to a maximum count. startLoad fixes a byte budget from what is pooled. take hands
 * out the smallest pooled block that holds the request and is at most twice its size, or else
 * allocates a new block after freeing pooled blocks closest in size until the budget holds it.
 * finishLoad frees what is left. FilledPool records each block's address so a test can tell which
 * pooled block came back, and Block owns its memory and capacity and moves them.
 */
#include "SampleMemoryPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

using Block = SampleMemoryPool::Block;

/** A pool holding new blocks of the given capacities, in that order, with a
    load of as many files started; their addresses are kept to tell them apart. */
struct FilledPool
{
    // Order matters: of equal blocks, take prefers the one given first.
    FilledPool (std::vector<std::size_t> capacities, int maxBlocks = 8)
        : pool (maxBlocks)
    {
        for (auto capacity : capacities)
        {
            auto block = Block::allocate (capacity);
            addresses.push_back (block.get());
            pool.add (std::move (block));
        }

        // Called after the blocks are added, so the budget is the sum of their bytes.
        pool.startLoad();
    }

    /** The index of the pooled block that this one was, or -1. (A new block may
        get the address of a pooled one freed just before: tell new blocks by
        their capacity.) */
    int indexOf (const Block& block) const
    {
        for (size_t i = 0; i < addresses.size(); ++i)
            if (addresses[i] == block.get())
                return (int) i;

        return -1;
    }

    SampleMemoryPool pool;
    std::vector<float*> addresses;
};

TEST (SampleMemoryPool, TakesTheSmallestBlockThatHoldsTheSamplesAndIsAtMostTwiceTheirSize)
{
    struct Case { const char* what; std::vector<std::size_t> pooled; std::size_t need; int reused; };

    // Needing 50, a block of 100 is reused since 100 <= 2 * 50; needing 49 it is not, since 100 >
    // 98; needing 101 it is too small. From 300, 120 and 200 with 110 needed, both 120 and 200 fit
    // within 220, and 120, at index 1, is the smallest.
    const Case cases[] = {
        { "the same size", { 100 }, 100, 0 },
        { "exactly twice the size", { 100 }, 50, 0 },
        { "more than twice the size", { 100 }, 49, -1 },
        { "one float short", { 100 }, 101, -1 },
        { "the smallest that fits", { 300, 120, 200 }, 110, 1 },
        { "the first of equal ones", { 120, 120 }, 100, 0 },
        { "none pooled", {}, 64, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FilledPool filled (c.pooled);

        const auto block = filled.pool.take (c.need);
        ASSERT_FALSE (block.isEmpty());

        if (c.reused >= 0)
        {
            EXPECT_EQ (filled.indexOf (block), c.reused);
            EXPECT_EQ (block.getCapacity(), c.pooled[(size_t) c.reused]);
            EXPECT_EQ (filled.pool.getNumBlocks(), (int) c.pooled.size() - 1);
            // Reusing a pooled block allocates nothing.
            EXPECT_EQ (filled.pool.getNumBlocksAllocated(), 0);
        }
        else
        {
            EXPECT_EQ (block.getCapacity(), c.need) << "a new block is just the size asked for";
            // For example, with 100 floats pooled the budget is 400 bytes; a new block of 49
            // floats adds 196, which leaves no room, so the pooled block is freed.
            EXPECT_EQ (filled.pool.getNumBlocks(), 0) << "with nothing handed out yet, the budget holds no more";
            EXPECT_EQ (filled.pool.getNumBlocksAllocated(), 1);
        }
    }
}

TEST (SampleMemoryPool, ANewBlockFirstFreesPooledOnesClosestInSizeUntilTheLoadFitsItsBudget)
{
    // The budget is what was pooled when the load started; pooled blocks and
    // those handed out stay within it, unless the new ones alone need more.
    struct Case
    {
        const char* what;
        std::vector<std::size_t> pooled;
        std::vector<std::size_t> takes;
        std::vector<int> reused;              // per take: index of the pooled block, -1 for a new one
        std::vector<std::size_t> leftAfter;   // capacities still pooled after the takes
    };

    // In the second case the budget is 5100 floats, or 20400 bytes. A new 4000-float block leaves
    // room for 1100 pooled floats, so 3000, the closest in size, is freed; that leaves 1100, which
    // fits, so 100 and 1000 stay. The reuse index counts the block's place in pooled.
    const Case cases[] = {
        { "a small sound frees the closest block only", { 100, 1000 }, { 40, 600 }, { -1, 1 }, {} },
        { "a large sound frees the closest blocks until the budget holds it", { 1000, 100, 3000 }, { 4000 }, { -1 }, { 100 } },
        { "a larger list than the last frees everything", { 1000, 100 }, { 5000 }, { -1 }, {} },
        { "of equal blocks only one is freed, the other kept for a later file",
          { 100, 100, 1000 }, { 5, 900, 100 }, { -1, 2, 1 }, {} },
        { "blocks that fit are reused whatever their order", { 3000, 1000 }, { 1000, 3000 }, { 1, 0 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FilledPool filled (c.pooled);
        std::size_t budget = 0;

        for (auto capacity : c.pooled)
            budget += capacity * sizeof (float);

        std::vector<Block> taken;
        std::size_t handedOut = 0;

        for (size_t t = 0; t < c.takes.size(); ++t)
        {
            taken.push_back (filled.pool.take (c.takes[t]));
            ASSERT_FALSE (taken.back().isEmpty());
            handedOut += taken.back().getCapacity() * sizeof (float);
            if (c.reused[t] >= 0)
                EXPECT_EQ (filled.indexOf (taken.back()), c.reused[t]) << "take " << t;
            else
                EXPECT_EQ (taken.back().getCapacity(), c.takes[t]) << "a new block, take " << t;
            // Pooled bytes plus handed-out bytes stay within the budget unless the handed-out
            // blocks alone exceed it.
            EXPECT_LE (filled.pool.getNumBytes() + handedOut, std::max (budget, handedOut)) << "take " << t;
        }

        std::size_t leftBytes = 0;

        for (auto capacity : c.leftAfter)
            leftBytes += capacity * sizeof (float);

        EXPECT_EQ (filled.pool.getNumBlocks(), (int) c.leftAfter.size());
        EXPECT_EQ (filled.pool.getNumBytes(), leftBytes);
    }
}

TEST (SampleMemoryPool, HoldsNoMoreBlocksThanItHasRoomForAndFreesThoseLeftWhenALoadEnds)
{
    // Room for three blocks, so the fourth one given is freed.
    SampleMemoryPool pool (3);
    std::vector<float*> addresses;

    for (std::size_t capacity : { 10, 20, 30, 40 })
    {
        auto block = Block::allocate (capacity);
        addresses.push_back (block.get());
        pool.add (std::move (block));
    }

    ASSERT_EQ (pool.getNumBlocks(), 3) << "beyond its room the pool frees what it is given";
    EXPECT_EQ (pool.getNumBytes(), (10 + 20 + 30) * sizeof (float)) << "the first given are kept";

    pool.startLoad();
    // Of 20, 30 and 40, both 20 and 30 fit within twice 20; the smaller, at index 1, is taken.
    const auto first = pool.take (20);
    EXPECT_EQ (first.get(), addresses[1]);
    EXPECT_EQ (pool.getNumBlocks(), 2);

    // The blocks of 10 and 30 that were not taken are freed here.
    pool.finishLoad();
    EXPECT_EQ (pool.getNumBlocks(), 0);
    EXPECT_EQ (pool.getNumBytes(), 0u);

    pool.startLoad();
    // The budget is now zero, so a new block of exactly the size asked for is allocated.
    EXPECT_EQ (pool.take (16).getCapacity(), 16u) << "an empty pool allocates";
}

TEST (SampleMemoryPool, ABlockMovesItsMemoryAndLeavesTheOtherEmpty)
{
    auto a = Block::allocate (32);
    auto* memory = a.get();
    ASSERT_NE (memory, nullptr);

    // Move construction takes the memory and capacity and leaves a empty with capacity 0.
    Block b (std::move (a));
    EXPECT_TRUE (a.isEmpty());
    EXPECT_EQ (a.getCapacity(), 0u);
    EXPECT_EQ (b.get(), memory);
    EXPECT_EQ (b.getCapacity(), 32u);

    auto c = Block::allocate (8);
    // Move assignment frees the eight floats c held and leaves b empty.
    c = std::move (b);
    EXPECT_EQ (c.get(), memory);
    EXPECT_EQ (c.getCapacity(), 32u);
    EXPECT_TRUE (b.isEmpty()) << "the memory c had is freed, not handed to b";
    EXPECT_EQ (b.getCapacity(), 0u);

    // A capacity of zero gives an empty block.
    EXPECT_TRUE (Block::allocate (0).isEmpty());
}

} // namespace
