// Opens a built plug-in module the way a Windows host's loader does and checks
// that its entry points are exported. Arguments of the form key=value are looked
// up in the module's version resource instead, whose fixed file version must
// then agree with its "FileVersion" text.
//
//   ModuleLoadCheck <module file> <entry point | key=value> ...

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    std::wstring widen (const char* text)
    {
        const auto length = MultiByteToWideChar (CP_UTF8, 0, text, -1, nullptr, 0);
        std::wstring wide ((size_t) (length > 0 ? length : 1), L'\0');
        MultiByteToWideChar (CP_UTF8, 0, text, -1, wide.data(), length);
        wide.resize (std::wcslen (wide.c_str()));
        return wide;
    }

    /** The module's version resource, as GetFileVersionInfoW reads it. */
    struct VersionResource
    {
        explicit VersionResource (const std::wstring& path)
        {
            DWORD ignored = 0;
            const auto size = GetFileVersionInfoSizeW (path.c_str(), &ignored);

            if (size == 0)
                return;

            data.resize (size);

            if (! GetFileVersionInfoW (path.c_str(), 0, size, data.data()))
                data.clear();
        }

        bool exists() const { return ! data.empty(); }

        /** A text of the first language the resource lists; empty when there is none. */
        std::wstring text (const std::wstring& key) const
        {
            struct Translation { WORD language, codePage; };
            Translation* translations = nullptr;
            UINT size = 0;

            if (! exists()
                || ! VerQueryValueW (data.data(), L"\\VarFileInfo\\Translation", (void**) &translations, &size)
                || size < sizeof (Translation))
                return {};

            wchar_t block[64];
            std::swprintf (block, 64, L"\\StringFileInfo\\%04x%04x\\", translations[0].language, translations[0].codePage);

            wchar_t* value = nullptr;
            UINT length = 0;

            if (! VerQueryValueW (data.data(), (std::wstring (block) + key).c_str(), (void**) &value, &length) || value == nullptr)
                return {};

            return std::wstring (value, std::wcslen (value));
        }

        const VS_FIXEDFILEINFO* fixed() const
        {
            VS_FIXEDFILEINFO* info = nullptr;
            UINT size = 0;

            if (! exists() || ! VerQueryValueW (data.data(), L"\\", (void**) &info, &size) || size < sizeof (VS_FIXEDFILEINFO))
                return nullptr;

            return info;
        }

        std::vector<unsigned char> data;
    };

    /** Whether the resource's fixed file version is "major.minor" of this text,
        with zero in its last two parts. */
    bool fixedVersionMatches (const VS_FIXEDFILEINFO* info, const std::wstring& text)
    {
        unsigned major = 0, minor = 0;
        return info != nullptr
            && std::swscanf (text.c_str(), L"%u.%u", &major, &minor) == 2
            && info->dwFileVersionMS == ((major << 16) | minor)
            && info->dwFileVersionLS == 0;
    }
}

int main (int argc, char* argv[])
{
    if (argc < 3)
    {
        std::printf ("usage: ModuleLoadCheck <module file> <entry point | key=value>...\n");
        return 2;
    }

    int passed = 0, failed = 0;
    auto report = [&] (bool ok, const char* format, const char* what)
    {
        if (ok)
            ++passed;
        else
        {
            ++failed;
            std::printf (format, what);
            std::printf ("\n");
        }
    };

    const auto path = widen (argv[1]);
    auto* module = LoadLibraryExW (path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    report (module != nullptr, "FAILED: LoadLibrary of %s", argv[1]);

    const VersionResource version (path);

    for (int i = 2; i < argc && module != nullptr; ++i)
    {
        const char* argument = argv[i];

        if (const char* equals = std::strchr (argument, '='))
        {
            const auto key = widen (std::string (argument, equals).c_str());
            const auto expected = widen (equals + 1);
            const auto actual = version.text (key);
            report (actual == expected, "FAILED: the version resource lacks %s", argument);

            if (key == L"FileVersion")
                report (fixedVersionMatches (version.fixed(), expected),
                        "FAILED: the fixed file version does not agree with %s", argument);
        }
        else
        {
            report (GetProcAddress (module, argument) != nullptr, "FAILED: entry point %s is not exported", argument);
        }
    }

    if (module != nullptr)
        report (FreeLibrary (module) != 0, "FAILED: FreeLibrary of %s", argv[1]);

    std::printf ("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
