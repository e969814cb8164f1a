// Opens a built plug-in module the way a host's loader does, resolving every
// symbol at once, and checks that its entry points are exported. Arguments of
// the form key=value are looked up in the module's version record instead.
//
//   ModuleLoadCheck <module file> <entry point | key=value> ...

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
    /** Whether the module's version record holds exactly the entry "key=value". */
    bool versionRecordHolds (void* module, const char* entry)
    {
        const auto* record = static_cast<const char*> (dlsym (module, "vornackModuleVersionInfo"));

        if (record == nullptr)
            return false;

        for (const char* e = record; *e != 0; e += std::strlen (e) + 1)
            if (std::strcmp (e, entry) == 0)
                return true;

        return false;
    }
}

int main (int argc, char* argv[])
{
    if (argc < 3)
    {
        std::printf ("usage: ModuleLoadCheck <module file> <entry point>...\n");
        return 2;
    }

    int passed = 0, failed = 0;
    void* module = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);

    if (module == nullptr)
    {
        std::printf ("FAILED: dlopen with RTLD_NOW: %s\n", dlerror());
        ++failed;
    }
    else
    {
        ++passed;

        for (int i = 2; i < argc; ++i)
        {
            const bool isVersionEntry = std::strchr (argv[i], '=') != nullptr;
            const bool found = isVersionEntry ? versionRecordHolds (module, argv[i])
                                              : dlsym (module, argv[i]) != nullptr;

            if (found)
            {
                ++passed;
            }
            else
            {
                std::printf (isVersionEntry ? "FAILED: the version record lacks %s\n"
                                            : "FAILED: entry point %s is not exported\n", argv[i]);
                ++failed;
            }
        }

        dlclose (module);
    }

    std::printf ("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
