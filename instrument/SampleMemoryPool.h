#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <utility>
#include <vector>

/** Sample memory handed on from the sounds a load replaces to the sounds it reads.

    A sound's samples live in one block of floats. When a load replaces the
    sounds, the blocks of those that no voice plays any more are given to the
    pool, and each file the load reads takes the pooled block that fits it best.
    Memory that was written before is written again: a reload of the same or a
    similar list touches no fresh pages, which on many systems cost more than
    reading the files from the cache.

    A block is reused for a sound when it holds the sound's samples and is no
    more than twice their size. When no pooled block fits, a new block is
    allocated; pooled blocks are freed first, as far as needed, so that the
    pooled blocks and the blocks handed out during the load together never
    exceed what was pooled when the load began, unless the new sounds alone
    need more. So sample memory during a load stays within the larger of the
    replaced list's and the new list's, plus what voices still hold; blocks left
    over when the load ends are freed.

    The pool never holds more than maxBlocks blocks, the most sounds a list can
    have. The loading thread only; not thread-safe. Adding a block never
    allocates: room for maxBlocks blocks is kept from construction on.
*/
class SampleMemoryPool
{
public:
    /** One block of uninitialised floats, owned. */
    class Block
    {
    public:
        Block() = default;
        Block (Block&& other) noexcept
            : memory (std::move (other.memory)), capacity (std::exchange (other.capacity, 0)) {}

        /** Frees this block's memory and takes the other's, leaving it empty. */
        Block& operator= (Block&& other) noexcept
        {
            if (this != &other)
            {
                memory.free();
                capacity = 0;
                memory.swapWith (other.memory);
                std::swap (capacity, other.capacity);
            }

            return *this;
        }

        /** A new block of numFloats floats; an empty one when memory is short. */
        static Block allocate (std::size_t numFloats);

        float* get() const noexcept { return memory.get(); }
        std::size_t getCapacity() const noexcept { return capacity; }
        bool isEmpty() const noexcept { return memory == nullptr; }

    private:
        juce::HeapBlock<float> memory;
        std::size_t capacity = 0;
    };

    explicit SampleMemoryPool (int maxBlocks);

    /** Keeps the block for the next load; frees it when the pool already holds
        maxBlocks blocks. */
    void add (Block&&);

    /** Starts a load: the bytes pooled now are its budget. */
    void startLoad();

    /** A block of at least numFloats floats: the smallest pooled one that is at
        most twice that, else a new one (empty when memory is short). */
    Block take (std::size_t numFloats);

    /** Ends the load: frees the blocks that no file took. */
    void finishLoad();

    int getNumBlocks() const noexcept { return (int) blocks.size(); }

    /** The bytes of the pooled blocks. */
    std::size_t getNumBytes() const noexcept;

    /** How many blocks take has allocated anew, over the pool's life. */
    int getNumBlocksAllocated() const noexcept { return blocksAllocated; }

private:
    std::vector<Block> blocks;
    const std::size_t maxBlocks;
    std::size_t budget = 0;        // bytes pooled when the load began
    std::size_t handedOut = 0;     // bytes of blocks taken during the load
    int blocksAllocated = 0;

    JUCE_DECLARE_NON_COPYABLE (SampleMemoryPool)
};
