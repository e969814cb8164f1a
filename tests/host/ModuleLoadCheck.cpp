// Opens a built plug-in module the way a host's loader does, resolving every
// symbol at once, and checks that its entry points are exported.
//
//   ModuleLoadCheck <module file> <entry point> [<entry point> ...]

#include <dlfcn.h>

#include <cstdio>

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
            if (dlsym (module, argv[i]) != nullptr)
                ++passed;
            else
            {
                std::printf ("FAILED: entry point %s is not exported\n", argv[i]);
                ++failed;
            }
        }

        dlclose (module);
    }

    std::printf ("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
