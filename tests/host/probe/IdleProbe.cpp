// A process that holds the built plug-in as an idle host does and measures what the plug-in's
// threads cost meanwhile: every thread of the process but the main one is the plug-in's (or the
// library's, for the empty library it is compared with).
//
//   zorch2-idle-probe vst3 <bundle.vst3> [--instance] [--settle S] [--seconds S]
//   zorch2-idle-probe lv2 <bundle.lv2> <uri> [--instance] [--settle S] [--seconds S]
//   zorch2-idle-probe library <file.so> [--settle S] [--seconds S]
//   zorch2-idle-probe vst3-scan <bundle.vst3>
//
// The first three load the library as the host of that format does (the library: opened, with
// nothing more to enter), with an instance made and activated when asked, wait for the settling
// time, and print over the measuring time:
//   threads=N wakeups_per_second=W preemptions_per_second=P cpu_percent=C x_connections=X
// Wakeups are the threads' voluntary context switches (each ends a wait, one per sleep);
// preemptions their involuntary ones; CPU their time on a processor, against the time measured.
// They are the process's totals less the main thread's, so a thread that started or ended while
// measured counts too (Linux adds an ended thread's figures to its process's). N is the threads
// alive at the end besides the main one, X the process's connections to an X server. Each live
// thread's name and wakeups go to stderr, and the wakeups of threads gone meanwhile. The scan
// loads the module, reads the factory's classes and unloads it, as a host's scanner does, and
// prints the number of classes.

#include "Vst3Module.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Steinberg;

namespace
{
struct ThreadCosts
{
    std::string name;
    long long wakeups = 0, preemptions = 0, cpuNanoseconds = 0;
};

long long readStatusField (const std::string& statusFile, const char* field)
{
    std::ifstream stream (statusFile);
    std::string line;
    const auto length = std::strlen (field);

    while (std::getline (stream, line))
        if (line.compare (0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::stoll (line.substr (length + 1));

    return 0;
}

/** Every thread of this process but the main one, by its id. */
std::map<long, ThreadCosts> readOtherThreads()
{
    std::map<long, ThreadCosts> threads;
    const auto mainThread = (long) getpid();

    if (auto* directory = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (directory))
        {
            const auto id = std::strtol (entry->d_name, nullptr, 10);

            if (id <= 0 || id == mainThread)
                continue;

            const auto folder = std::string ("/proc/self/task/") + entry->d_name;
            ThreadCosts costs;
            std::getline (std::ifstream (folder + "/comm"), costs.name);
            costs.wakeups = readStatusField (folder + "/status", "voluntary_ctxt_switches");
            costs.preemptions = readStatusField (folder + "/status", "nonvoluntary_ctxt_switches");
            std::ifstream (folder + "/schedstat") >> costs.cpuNanoseconds;
            threads[id] = costs;
        }

        closedir (directory);
    }

    return threads;
}

/** The figures of every thread the process ever had, or of the calling thread alone. */
ThreadCosts readTotals (bool wholeProcess)
{
    rusage usage {};
    getrusage (wholeProcess ? RUSAGE_SELF : RUSAGE_THREAD, &usage);
    timespec cpu {};
    clock_gettime (wholeProcess ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_THREAD_CPUTIME_ID, &cpu);
    return { {}, usage.ru_nvcsw, usage.ru_nivcsw, (long long) cpu.tv_sec * 1000000000LL + cpu.tv_nsec };
}

ThreadCosts operator- (const ThreadCosts& end, const ThreadCosts& begin)
{
    return { end.name, end.wakeups - begin.wakeups, end.preemptions - begin.preemptions,
             end.cpuNanoseconds - begin.cpuNanoseconds };
}

/** The process's sockets connected to an X server: a local display's socket, or a display's
    TCP port (6000 and up).
*/
int countXConnections()
{
    int connections = 0;

    if (auto* directory = opendir ("/proc/self/fd"))
    {
        while (auto* entry = readdir (directory))
        {
            const auto fd = (int) std::strtol (entry->d_name, nullptr, 10);
            sockaddr_storage peer {};
            socklen_t length = sizeof (peer);

            if (entry->d_name[0] < '0' || entry->d_name[0] > '9'
                || getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &length) != 0)
                continue;

            if (peer.ss_family == AF_UNIX)
            {
                const auto& local = reinterpret_cast<const sockaddr_un&> (peer);
                const auto pathLength = length - offsetof (sockaddr_un, sun_path);
                // An abstract socket's name begins with a zero byte.
                const std::string path (local.sun_path, pathLength);
                connections += path.find ("/tmp/.X11-unix/X") != std::string::npos ? 1 : 0;
            }
            else if (peer.ss_family == AF_INET)
            {
                const auto port = ntohs (reinterpret_cast<const sockaddr_in&> (peer).sin_port);
                connections += port >= 6000 && port < 7000 ? 1 : 0;
            }
        }

        closedir (directory);
    }

    return connections;
}

/** Waits for the settling time, then measures the other threads for the measuring time: the
    process's totals less the main thread's, so that threads born and gone meanwhile count.
*/
void measureAndPrint (double settleSeconds, double measureSeconds)
{
    std::this_thread::sleep_for (std::chrono::duration<double> (settleSeconds));

    const auto before = readOtherThreads();
    const auto processBefore = readTotals (true), mainBefore = readTotals (false);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (std::chrono::duration<double> (measureSeconds));
    const auto processAfter = readTotals (true), mainAfter = readTotals (false);
    const auto after = readOtherThreads();
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    const auto total = (processAfter - processBefore) - (mainAfter - mainBefore);
    auto wakeupsOfLiveThreads = 0LL;

    for (const auto& [id, end] : after)
    {
        const auto found = before.find (id);
        const auto wakeups = end.wakeups - (found != before.end() ? found->second.wakeups : 0);
        std::fprintf (stderr, "thread \"%s\": %lld wakeups\n", end.name.c_str(), wakeups);
        wakeupsOfLiveThreads += wakeups;
    }

    std::fprintf (stderr, "threads gone meanwhile: %lld wakeups\n", total.wakeups - wakeupsOfLiveThreads);
    std::printf ("threads=%zu wakeups_per_second=%.2f preemptions_per_second=%.2f cpu_percent=%.4f x_connections=%d\n",
                 after.size(), (double) total.wakeups / seconds, (double) total.preemptions / seconds,
                 100.0 * (double) total.cpuNanoseconds * 1.0e-9 / seconds, countXConnections());
    std::fflush (stdout);
}

/** An instance of the VST3, initialised, connected, set up and active, as a host holds one
    whose editor is closed while its transport stands.
*/
struct Vst3ActiveInstance
{
    explicit Vst3ActiveInstance (vn::test::Vst3Module& module)
        : instance (module, &hostApplication)
    {
        if (! instance.problem.isEmpty())
            return;

        FUnknownPtr<Vst::IAudioProcessor> processor (instance.component);
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
        ready = processor && processor->setupProcessing (setup) == kResultOk
                && instance.component->setActive (true) == kResultOk;
    }

    ~Vst3ActiveInstance()
    {
        if (ready)
            instance.component->setActive (false);
    }

    Vst::HostApplication hostApplication;
    vn::test::Vst3Instance instance;
    bool ready = false;
};

/** The LV2's library and, when asked, an activated instance, made through its descriptor with
    the features JUCE's LV2 needs.
*/
class Lv2Holder
{
public:
    Lv2Holder (const std::string& bundle, const std::string& uri, bool withInstance)
    {
        library = dlopen ((bundle + "/" + binaryName (bundle)).c_str(), RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return;

        const auto getDescriptor = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));

        for (uint32_t i = 0; getDescriptor != nullptr && (descriptor = getDescriptor (i)) != nullptr; ++i)
            if (uri == descriptor->URI)
                break;

        if (descriptor == nullptr)
            return;

        if (! withInstance)
        {
            ready = true;
            return;
        }

        options[0] = {
            LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int),
            &maximumBlock
        };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        const LV2_Feature mapFeature { LV2_URID__map, &urids }, optionsFeature { LV2_OPTIONS__options, options },
            boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        handle = descriptor->instantiate (descriptor, 48000.0, bundle.c_str(), features);

        if (handle != nullptr && descriptor->activate != nullptr)
            descriptor->activate (handle);

        ready = handle != nullptr;
    }

    ~Lv2Holder()
    {
        if (handle != nullptr)
        {
            if (descriptor->deactivate != nullptr)
                descriptor->deactivate (handle);

            descriptor->cleanup (handle);
        }

        if (library != nullptr)
            dlclose (library);
    }

    bool ready = false;

private:
    /** The bundle's shared library: the one .so file in it. */
    static std::string binaryName (const std::string& bundle)
    {
        std::string name;

        if (auto* directory = opendir (bundle.c_str()))
        {
            while (auto* entry = readdir (directory))
                if (const std::string file = entry->d_name;
                    file.size() > 3 && file.compare (file.size() - 3, 3, ".so") == 0)
                    name = file;

            closedir (directory);
        }

        return name;
    }

    LV2_URID map (const char* uri)
    {
        const auto found = ids.find (uri);

        if (found != ids.end())
            return found->second;

        const auto id = (LV2_URID) ids.size() + 1;
        ids[uri] = id;
        return id;
    }

    static LV2_URID mapFunction (LV2_URID_Map_Handle self, const char* uri)
    {
        return static_cast<Lv2Holder*> (self)->map (uri);
    }

    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map urids { this, mapFunction };
    const int32_t maximumBlock = 512;
    LV2_Options_Option options[2] {};
};

struct Arguments
{
    std::vector<std::string> positional;
    bool instance = false;
    double settleSeconds = 8.0, measureSeconds = 5.0;
};

Arguments parse (int argc, char** argv)
{
    Arguments arguments;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];

        if (argument == "--instance")
            arguments.instance = true;
        else if (argument == "--settle" && i + 1 < argc)
            arguments.settleSeconds = std::stod (argv[++i]);
        else if (argument == "--seconds" && i + 1 < argc)
            arguments.measureSeconds = std::stod (argv[++i]);
        else
            arguments.positional.push_back (argument);
    }

    return arguments;
}

int fail (const std::string& problem)
{
    std::fprintf (stderr, "zorch2-idle-probe: %s\n", problem.c_str());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    const auto arguments = parse (argc, argv);
    const auto& positional = arguments.positional;

    if (positional.size() < 2)
        return fail ("usage: vst3|vst3-scan|lv2|library <path> [uri] [--instance] [--settle S] [--seconds S]");

    const auto& kind = positional[0];
    const auto& path = positional[1];

    if (kind == "vst3-scan")
    {
        const auto classes = [&] {
            vn::test::Vst3Module module { juce::File (path) };
            return module.countClasses();
        }();

        std::printf ("classes=%d\n", classes);
        return classes > 0 ? 0 : fail ("the module's factory offers no class");
    }

    if (kind == "vst3")
    {
        vn::test::Vst3Module module { juce::File (path) };

        if (module.countClasses() <= 0)
            return fail ("the module's factory offers no class");

        std::unique_ptr<Vst3ActiveInstance> instance;

        if (arguments.instance && ! (instance = std::make_unique<Vst3ActiveInstance> (module))->ready)
            return fail ("no active instance: " + instance->instance.problem.toStdString());

        measureAndPrint (arguments.settleSeconds, arguments.measureSeconds);
        return 0;
    }

    if (kind == "lv2")
    {
        if (positional.size() < 3)
            return fail ("an LV2 needs its URI");

        Lv2Holder holder (path, positional[2], arguments.instance);

        if (! holder.ready)
            return fail ("the LV2 does not load or instantiate");

        measureAndPrint (arguments.settleSeconds, arguments.measureSeconds);
        return 0;
    }

    if (kind == "library")
    {
        auto* library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return fail (dlerror());

        measureAndPrint (arguments.settleSeconds, arguments.measureSeconds);
        dlclose (library);
        return 0;
    }

    return fail ("unknown kind " + kind);
}
