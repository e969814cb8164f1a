#include "RegularFileInputStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

std::unique_ptr<RegularFileInputStream> RegularFileInputStream::open (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return nullptr;

    // A look first, so that a device is never opened at all (opening some has
    // effects of its own)...
    struct stat before {};

    if (::stat (path.toRawUTF8(), &before) != 0 || ! S_ISREG (before.st_mode))
        return nullptr;

    // ...then a non-blocking open, and the same question asked of the handle:
    // a FIFO put in the file's place meanwhile opens at once and is refused.
    const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
        return nullptr;

    struct stat opened {};

    if (::fstat (fd, &opened) != 0 || ! S_ISREG (opened.st_mode) || opened.st_size < 0)
    {
        ::close (fd);
        return nullptr;
    }

    return std::unique_ptr<RegularFileInputStream> (new RegularFileInputStream (fd, (juce::int64) opened.st_size));
}

RegularFileInputStream::RegularFileInputStream (std::intptr_t h, juce::int64 s) : handle (h), size (s) {}

RegularFileInputStream::~RegularFileInputStream()
{
    ::close ((int) handle);
}

juce::int64 RegularFileInputStream::getTotalLength() { return size; }
bool RegularFileInputStream::isExhausted()           { return position >= size; }
juce::int64 RegularFileInputStream::getPosition()    { return position; }

bool RegularFileInputStream::setPosition (juce::int64 newPosition)
{
    position = std::max<juce::int64> (0, newPosition);
    return true;
}

int RegularFileInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (destBuffer == nullptr || maxBytesToRead <= 0 || position >= size)
        return 0;

    auto* dest = static_cast<char*> (destBuffer);
    const auto wanted = (int) std::min<juce::int64> (maxBytesToRead, size - position);
    int done = 0;

    while (done < wanted)
    {
        const auto got = ::pread ((int) handle, dest + done, (size_t) (wanted - done), (off_t) (position + done));

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break;   // an error, or the file shrank since it was opened

        done += (int) got;
    }

    position += done;
    return done;
}
