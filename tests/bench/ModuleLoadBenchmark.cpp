// What loading a plug-in module costs a host: the time of dlopen (RTLD_NOW |
// RTLD_LOCAL, as a host's loader does it) and the libraries it maps, side by
// side for several modules in one run.
//
//   ModuleLoadBenchmark [--repetitions=N] LABEL=MODULE LABEL=MODULE ...
//
// Modules whose labels begin with the same word ("VST3 before", "VST3 after")
// form a group; each ratio is to the first module of its group.
//
// Every load runs in a fresh process (this program started again with
// --child), so no module finds another's libraries already mapped. The
// modules take turns within each repetition, starting with a different one
// each time; one round before the measured ones warms the file cache and is
// not counted. Reported: the median, lowest and highest wall and CPU time of
// dlopen, the ratio of each median to its group's first, and the libraries
// the load mapped, in total and by kind.

#include <dlfcn.h>
#include <link.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

//==============================================================================
// The child: loads one module and reports on stdout.

std::set<std::string> loadedObjects()
{
    std::set<std::string> names;

    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data)
                     {
                         if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0)
                             static_cast<std::set<std::string>*> (data)->insert (info->dlpi_name);
                         return 0;
                     },
                     &names);

    return names;
}

double seconds (const timespec& t)   { return (double) t.tv_sec + (double) t.tv_nsec * 1e-9; }

double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1e-6
         + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1e-6;
}

int runChild (const char* modulePath)
{
    const auto before = loadedObjects();
    timespec start {}, end {};
    const auto cpuStart = cpuSeconds();
    clock_gettime (CLOCK_MONOTONIC, &start);
    void* module = dlopen (modulePath, RTLD_NOW | RTLD_LOCAL);
    clock_gettime (CLOCK_MONOTONIC, &end);
    const auto cpuEnd = cpuSeconds();

    if (module == nullptr)
    {
        std::fprintf (stderr, "dlopen failed: %s\n", dlerror());
        return 1;
    }

    std::printf ("%.9f %.9f\n", seconds (end) - seconds (start), cpuEnd - cpuStart);

    for (const auto& name : loadedObjects())
        if (before.count (name) == 0 && name != modulePath)
            std::printf ("%s\n", name.c_str());

    std::fflush (stdout);
    _exit (0);   // no unloading, no exit handlers of the module
}

//==============================================================================
// The parent: starts the children and sums up.

struct Load
{
    double wall = 0, cpu = 0;
    std::vector<std::string> libraries;
};

bool loadInChild (const std::string& self, const std::string& modulePath, Load& load)
{
    int fds[2];

    if (pipe (fds) != 0)
        return false;

    const auto pid = fork();

    if (pid < 0)
        return false;

    if (pid == 0)
    {
        dup2 (fds[1], STDOUT_FILENO);
        close (fds[0]);
        close (fds[1]);
        execl (self.c_str(), self.c_str(), "--child", modulePath.c_str(), (char*) nullptr);
        _exit (127);
    }

    close (fds[1]);
    std::string output;
    char buffer[4096];

    for (ssize_t n; (n = read (fds[0], buffer, sizeof (buffer))) > 0;)
        output.append (buffer, (size_t) n);

    close (fds[0]);
    int status = 0;
    waitpid (pid, &status, 0);

    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return false;

    std::istringstream lines (output);

    if (! (lines >> load.wall >> load.cpu))
        return false;

    for (std::string line; std::getline (lines, line);)
        if (! line.empty())
            load.libraries.push_back (line);

    return true;
}

struct Kind
{
    const char* name;
    std::regex pattern;
};

// Kinds of library, by file name.
const Kind& kindAt (size_t i)
{
    static const Kind kinds[] = {
        { "FFmpeg", std::regex ("^lib(avcodec|avformat|avutil|avfilter|avdevice|swresample|swscale|postproc)\\.so") },
        { "network, TLS", std::regex ("^lib(gnutls|ssl|crypto|ssh|ssh-gcrypt|zmq|rist|srt|srt-gnutls|rabbitmq|mbedcrypto|mbedtls"
                                      "|norm|pgm-[0-9.]+|sodium|gssapi_krb5|krb5|krb5support|k5crypto|nettle|hogweed|gcrypt"
                                      "|idn2|tasn1|p11-kit|curl|rtmp)\\.so") },
        { "video encoders", std::regex ("^lib(x264|x265|vpx|aom|SvtAv1Enc|rav1e|theoraenc|xvidcore|openh264|kvazaar)\\.so") },
        { "GPU, video acceleration", std::regex ("^lib(OpenCL|va|va-drm|va-x11|vdpau|mfx|vpl|drm)\\.so") },
    };
    return kinds[i];
}

constexpr size_t numKinds = 4;

size_t countOfKind (const std::vector<std::string>& libraries, size_t kind)
{
    return (size_t) std::count_if (libraries.begin(), libraries.end(), [kind] (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return std::regex_search (slash == std::string::npos ? path : path.substr (slash + 1), kindAt (kind).pattern);
    });
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

std::string cpuModel()
{
    std::ifstream info ("/proc/cpuinfo");

    for (std::string line; std::getline (info, line);)
        if (line.rfind ("model name", 0) == 0)
            return line.substr (line.find (':') + 2);

    return "unknown CPU";
}

std::string loadAverage()
{
    std::ifstream file ("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace

int main (int argc, char* argv[])
{
    if (argc == 3 && std::strcmp (argv[1], "--child") == 0)
        return runChild (argv[2]);

    int repetitions = 15;
    std::vector<std::pair<std::string, std::string>> modules;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg (argv[i]);

        if (arg.rfind ("--repetitions=", 0) == 0)
            repetitions = std::max (1, std::atoi (arg.c_str() + 14));
        else if (const auto at = arg.find ('='); at != std::string::npos && at > 0)
            modules.emplace_back (arg.substr (0, at), arg.substr (at + 1));
        else
            modules.emplace_back (arg, arg);
    }

    if (modules.empty())
    {
        std::printf ("usage: ModuleLoadBenchmark [--repetitions=N] LABEL=MODULE ...\n");
        return 2;
    }

    const std::string self ("/proc/self/exe");
    char selfPath[4096] = {};
    const auto selfLength = readlink (self.c_str(), selfPath, sizeof (selfPath) - 1);
    const std::string program = selfLength > 0 ? std::string (selfPath, (size_t) selfLength) : std::string (argv[0]);

    const auto loadBefore = loadAverage();
    std::vector<std::vector<Load>> loads (modules.size());

    for (int round = -1; round < repetitions; ++round)
    {
        for (size_t k = 0; k < modules.size(); ++k)
        {
            const auto m = (k + (size_t) std::max (round, 0)) % modules.size();
            Load load;

            if (! loadInChild (program, modules[m].second, load))
            {
                std::printf ("FAILED: %s could not be loaded (%s)\n", modules[m].first.c_str(), modules[m].second.c_str());
                return 1;
            }

            if (round >= 0)
                loads[m].push_back (load);
        }
    }

    std::printf ("CPU: %s, %ld logical cores; load average %s before, %s after\n",
                 cpuModel().c_str(), sysconf (_SC_NPROCESSORS_ONLN), loadBefore.c_str(), loadAverage().c_str());
    std::printf ("dlopen (RTLD_NOW | RTLD_LOCAL) of each module in a fresh process, %d interleaved repetitions\n\n", repetitions);

    std::printf ("| module | wall ms, median (min-max) | ratio | CPU ms, median | ratio | libraries mapped |");
    for (size_t kind = 0; kind < numKinds; ++kind)
        std::printf (" %s |", kindAt (kind).name);
    std::printf ("\n|---|---|---|---|---|---|");
    for (size_t kind = 0; kind < numKinds; ++kind)
        std::printf ("---|");
    std::printf ("\n");

    auto groupOf = [] (const std::string& label) { return label.substr (0, label.find (' ')); };

    for (size_t m = 0; m < modules.size(); ++m)
    {
        std::vector<double> wall, cpu;

        for (const auto& load : loads[m])
        {
            wall.push_back (load.wall * 1e3);
            cpu.push_back (load.cpu * 1e3);
        }

        const auto wallMedian = median (wall), cpuMedian = median (cpu);

        // The first module of this one's group.
        size_t first = 0;

        while (groupOf (modules[first].first) != groupOf (modules[m].first))
            ++first;

        std::vector<double> firstWalls, firstCpus;

        for (const auto& load : loads[first])
        {
            firstWalls.push_back (load.wall * 1e3);
            firstCpus.push_back (load.cpu * 1e3);
        }

        const auto firstWall = median (firstWalls), firstCpu = median (firstCpus);

        // The libraries of the last load; every load of a module maps the same set.
        const auto& libraries = loads[m].back().libraries;

        std::printf ("| %s | %.2f (%.2f-%.2f) | %.2f | %.2f | %.2f | %zu |", modules[m].first.c_str(), wallMedian,
                     *std::min_element (wall.begin(), wall.end()), *std::max_element (wall.begin(), wall.end()),
                     firstWall > 0 ? wallMedian / firstWall : 0.0, cpuMedian, firstCpu > 0 ? cpuMedian / firstCpu : 0.0,
                     libraries.size());

        for (size_t kind = 0; kind < numKinds; ++kind)
            std::printf (" %zu |", countOfKind (libraries, kind));

        std::printf ("\n");
    }

    return 0;
}
