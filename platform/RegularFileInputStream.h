#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

/** A read-only stream over a sample file that is a regular file.

    open() never blocks and never opens anything but a regular file: a FIFO,
    a device, a socket or a directory gives no stream, as a missing or
    unreadable file does. The check is made on the opened handle itself, so a
    file swapped for a FIFO between the look and the open is caught too.

    The length is the file's size when it was opened. A position beyond the end
    may be set; reads there return nothing and the stream counts as exhausted,
    as the framework's file stream behaves. Each platform has its own source
    file; the build compiles the one for its platform.
*/
class RegularFileInputStream : public juce::InputStream
{
public:
    /** The stream, or nullptr when the path names no readable regular file. */
    static std::unique_ptr<RegularFileInputStream> open (const juce::File&);

    ~RegularFileInputStream() override;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    RegularFileInputStream (std::intptr_t handle, juce::int64 size);

    std::intptr_t handle;
    juce::int64 size;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegularFileInputStream)
};
