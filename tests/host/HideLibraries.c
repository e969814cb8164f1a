/* Loaded with LD_PRELOAD, this makes dlopen fail for every library whose file
   name starts with one of the prefixes in KESTRO_HIDDEN_LIBRARIES (separated
   by commas), as on a system where they are not installed. A test can run a
   host without some libraries this way, without root. Each hidden library is
   named on stderr. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int isHidden (const char* file)
{
    const char* hidden = getenv ("KESTRO_HIDDEN_LIBRARIES");
    const char* slash = strrchr (file, '/');
    const char* name = slash != NULL ? slash + 1 : file;

    while (hidden != NULL && *hidden != 0)
    {
        const char* comma = strchr (hidden, ',');
        const size_t length = comma != NULL ? (size_t) (comma - hidden) : strlen (hidden);

        if (length > 0 && strncmp (name, hidden, length) == 0)
            return 1;

        hidden = comma != NULL ? comma + 1 : NULL;
    }

    return 0;
}

void* dlopen (const char* file, int mode)
{
    typedef void* (*Dlopen) (const char*, int);

    if (file != NULL && isHidden (file))
    {
        fprintf (stderr, "hidden from dlopen: %s\n", file);
        return NULL;
    }

    Dlopen next = (Dlopen) dlsym (RTLD_NEXT, "dlopen");
    return next != NULL ? next (file, mode) : NULL;
}
