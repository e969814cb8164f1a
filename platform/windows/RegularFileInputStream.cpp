#include "RegularFileInputStream.h"

#include <windows.h>

#include <algorithm>

std::unique_ptr<RegularFileInputStream> RegularFileInputStream::open (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return nullptr;

    // A look first, so that a directory or a device is never opened at all...
    const auto attributes = GetFileAttributesW (path.toWideCharPointer());

    if (attributes == INVALID_FILE_ATTRIBUTES
         || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return nullptr;

    // ...then the open, and the same question asked of the handle: only a file
    // on disk is read, never a pipe or a character device.
    const auto h = CreateFileW (path.toWideCharPointer(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (h == INVALID_HANDLE_VALUE)
        return nullptr;

    LARGE_INTEGER fileSize {};

    if (GetFileType (h) != FILE_TYPE_DISK || ! GetFileSizeEx (h, &fileSize) || fileSize.QuadPart < 0)
    {
        CloseHandle (h);
        return nullptr;
    }

    return std::unique_ptr<RegularFileInputStream> (new RegularFileInputStream ((std::intptr_t) h, (juce::int64) fileSize.QuadPart));
}

RegularFileInputStream::RegularFileInputStream (std::intptr_t h, juce::int64 s) : handle (h), size (s) {}

RegularFileInputStream::~RegularFileInputStream()
{
    CloseHandle ((HANDLE) handle);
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
    const auto wanted = (DWORD) std::min<juce::int64> (maxBytesToRead, size - position);
    DWORD done = 0;

    while (done < wanted)
    {
        // Positioned reads: the handle's own file pointer is never relied on.
        OVERLAPPED at {};
        const auto offset = (ULONGLONG) (position + done);
        at.Offset = (DWORD) (offset & 0xffffffffu);
        at.OffsetHigh = (DWORD) (offset >> 32);

        DWORD got = 0;

        if (! ReadFile ((HANDLE) handle, dest + done, wanted - done, &got, &at) || got == 0)
            break;   // an error, or the file shrank since it was opened

        done += got;
    }

    position += (juce::int64) done;
    return (int) done;
}
