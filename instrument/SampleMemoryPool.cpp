#include "SampleMemoryPool.h"

#include <algorithm>

SampleMemoryPool::Block SampleMemoryPool::Block::allocate (std::size_t numFloats)
{
    Block block;

    if (numFloats > 0)
    {
        block.memory.malloc (numFloats);   // null, not a throw, when memory is short
        block.capacity = block.memory != nullptr ? numFloats : 0;
    }

    return block;
}

//==============================================================================
SampleMemoryPool::SampleMemoryPool (int maximum)
    : maxBlocks ((std::size_t) std::max (maximum, 0))
{
    blocks.reserve (maxBlocks);
}

void SampleMemoryPool::add (Block&& block)
{
    // Beyond the room kept, the block is freed as it goes out of scope.
    if (! block.isEmpty() && blocks.size() < maxBlocks)
        blocks.push_back (std::move (block));
}

std::size_t SampleMemoryPool::getNumBytes() const noexcept
{
    std::size_t bytes = 0;

    for (const auto& block : blocks)
        bytes += block.getCapacity() * sizeof (float);

    return bytes;
}

void SampleMemoryPool::startLoad()
{
    budget = getNumBytes();
    handedOut = 0;
}

SampleMemoryPool::Block SampleMemoryPool::take (std::size_t numFloats)
{
    const auto fits = [numFloats] (const Block& b) { return b.getCapacity() >= numFloats && b.getCapacity() / 2 <= numFloats; };

    // The smallest block that fits; among equal ones the first added, so that a
    // list loaded again gets its blocks back in the same order.
    auto best = blocks.end();

    for (auto it = blocks.begin(); it != blocks.end(); ++it)
        if (fits (*it) && (best == blocks.end() || it->getCapacity() < best->getCapacity()))
            best = it;

    if (best != blocks.end())
    {
        auto block = std::move (*best);
        blocks.erase (best);
        handedOut += block.getCapacity() * sizeof (float);
        return block;
    }

    // Nothing fits: make room within the budget by freeing the pooled blocks
    // closest in size to this one first, as if that block were resized.
    const auto distance = [numFloats] (const Block& b)
    {
        const auto c = (double) b.getCapacity(), n = (double) std::max<std::size_t> (numFloats, 1);
        return c > n ? c / n : n / c;
    };

    const auto needed = numFloats * sizeof (float);

    while (! blocks.empty() && getNumBytes() + handedOut + needed > budget)
        blocks.erase (std::min_element (blocks.begin(), blocks.end(),
                                        [&] (const Block& a, const Block& b) { return distance (a) < distance (b); }));

    auto block = Block::allocate (numFloats);
    handedOut += block.getCapacity() * sizeof (float);
    blocksAllocated += block.isEmpty() ? 0 : 1;
    return block;
}

void SampleMemoryPool::finishLoad()
{
    blocks.clear();
    budget = 0;
    handedOut = 0;
}
