// The process entry. It decides the process's role without loading Qt, so that a second copy and
// `lumetra --command` start and finish in a few milliseconds; only the copy that becomes the running
// one loads the user interface.

#include "InstallLayout.h"
#include "platform/InstanceClient.h"
#include "platform/InstanceProtocol.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string programFolder()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return ".";
    path[length] = '\0';
    std::string full(path);
    const auto slash = full.rfind('/');
    return slash == std::string::npos ? "." : full.substr(0, slash);
}

int sendCommand(const std::string& socket, const char* json)
{
    const auto answer = InstanceClient::sendCopyData(socket, 1, InstanceClient::utf8ToUtf16(json));
    if (!answer) {
        std::fprintf(stderr, "lumetra: no running copy answers\n");
        return 2;
    }
    std::printf("%d\n", *answer);
    return *answer == 1 ? 0 : 1;
}

// The user interface's module: beside the program in the build folder, in the modules' folder once installed.
std::string interfaceModule()
{
    const std::string beside = programFolder() + "/liblumetra-gui.so";
    if (::access(beside.c_str(), F_OK) == 0)
        return beside;
    return programFolder() + "/" + InstallLayout::ModulesFromProgram + "/liblumetra-gui.so";
}

int runInterface(int argc, char** argv)
{
    const std::string module = interfaceModule();
    void* library = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "lumetra: cannot load the user interface: %s\n", ::dlerror());
        return 1;
    }
    using Entry = int (*)(int, char**);
    const auto entry = reinterpret_cast<Entry>(::dlsym(library, "lumetraGuiMain"));
    if (!entry) {
        std::fprintf(stderr, "lumetra: %s has no entry point\n", module.c_str());
        return 1;
    }
    // The library stays loaded: its static objects may still be in use at exit.
    return entry(argc, argv);
}

void usage()
{
    std::puts(
        "usage: lumetra [/start | /inst | /uninst]\n"
        "       lumetra capture [--source SOURCE] [--target TARGET] [--delay SECONDS] [--path FILE]\n"
        "                       [--overwrite] [--pointer on|off] [--edit] [--scroll auto|manual]\n"
        "                       [--uploader NAME] [--format mp4|gif|webm]\n"
        "       lumetra edit PICTURE [--target TARGET] [--path FILE] [--overwrite]\n"
        "       lumetra history\n"
        "       lumetra uploader add FILE | remove NAME | list\n"
        "       lumetra --command '{\"command\":\"capture\"}'\n"
        "\n"
        "capture asks the running copy for one capture and waits until it has been carried out; what is\n"
        "left out comes from the settings, and nothing given is stored. It prints the file written (or the\n"
        "colour picked), and exits 0; else it says why on standard error and exits 1 (failed), 2 (no "
        "running\n"
        "copy), 3 (a bad argument), 4 (not on this desktop), 5 (busy) or 6 (cancelled).\n"
        "  --source   monitor, region, drag, active-window, window, webpage, colour or scrolling\n"
        "  --target   png, jpg, gif, bmp, webp, mp4, txt, clipboard, upload, printer or floating;\n"
        "             mp4 starts a recording, and the same command again stops it; recording\n"
        "             does the same in the format chosen beside the target\n"
        "  --delay    seconds to wait first, up to 3600, with a countdown; the hotkey cancels it\n"
        "  --path     write exactly this file, refused when it exists unless --overwrite is given\n"
        "  --pointer  draw the pointer into the picture, or not\n"
        "  --edit     open the picture in the editor first; Done sends it to the target\n"
        "  --scroll   for the scrolling source: turn the wheel (auto), or follow the user's scrolling "
        "(manual)\n"
        "  --uploader for the upload target: an imported uploader's name, or store for the image store\n"
        "  --format   for a recording: mp4, gif or webm\n"
        "edit opens a PNG, JPG, GIF, BMP or WebP file in the running copy's editor, the same way.\n"
        "history prints the recent captures, newest first, one per line: time, source, target, where it\n"
        "went, the kept picture and an upload's deletion address, separated by tabs.\n"
        "uploader add imports an uploader file (.sxcu) as an upload destination; list prints their names;\n"
        "remove forgets one. They are kept readable by the user alone, whether a copy runs or not.");
}

// `path` made absolute against this process's folder: the running copy has a folder of its own.
std::string absolutePath(const std::string& path)
{
    if (path.empty() || path.front() == '/')
        return path;
    char folder[PATH_MAX];
    if (!::getcwd(folder, sizeof(folder)))
        return path;
    return std::string(folder) + "/" + path;
}

// Sends the command to the running copy; what it answers becomes the output and the exit status.
int sendJsonCommand(const std::string& socket, const std::string& json)
{
    std::string text;
    const auto status = InstanceClient::sendCommand(socket, json, &text);
    if (!status) {
        std::fprintf(stderr, "lumetra: no running copy answers\n");
        return InstanceProtocol::NotRunning;
    }
    if (*status == InstanceProtocol::Done) {
        if (!text.empty())
            std::printf("%s\n", text.c_str());
        return 0;
    }
    std::fprintf(stderr, "lumetra: %s\n", text.empty() ? "the capture was not carried out" : text.c_str());
    // Never "no running copy" for an answer, nor an exit status the program does not know.
    const bool known
        = *status > 0 && *status <= InstanceProtocol::Cancelled && *status != InstanceProtocol::NotRunning;
    return known ? int(*status) : int(InstanceProtocol::Failed);
}

// `lumetra capture …` and `lumetra edit FILE …`: the options as a JSON command, answered with a status and a
// text.
int sendCapture(const std::string& socket, int argc, char** argv)
{
    const bool edit = std::string(argv[1]) == "edit";
    std::string json = edit ? "{\"command\":\"edit\"" : "{\"command\":\"capture\"";
    int first = 2;
    if (edit) {
        if (argc < 3 || std::string(argv[2]).rfind("--", 0) == 0) {
            std::fprintf(stderr, "lumetra: edit needs the picture to open\n");
            return InstanceProtocol::Invalid;
        }
        json.append(",\"file\":").append(InstanceClient::jsonString(absolutePath(argv[2])));
        first = 3;
    }
    for (int i = first; i < argc; ++i) {
        std::string option = argv[i];
        std::string value;
        bool hasValue = false;
        if (const auto equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option.resize(equals);
            hasValue = true;
        }
        if (option == "--overwrite" && !hasValue) {
            json += ",\"overwrite\":true";
            continue;
        }
        if (option == "--edit" && !hasValue && !edit) {
            json += ",\"edit\":true";
            continue;
        }
        static const char* const Valued[] = { "--source", "--target", "--delay", "--path", "--pointer",
            "--scroll", "--uploader", "--format" };
        const bool known = std::any_of(
            std::begin(Valued), std::end(Valued), [&option](const char* name) { return option == name; });
        if (!known) {
            std::fprintf(stderr, "lumetra: unknown option %s (lumetra --help lists them)\n", option.c_str());
            return InstanceProtocol::Invalid;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "lumetra: %s needs a value\n", option.c_str());
                return InstanceProtocol::Invalid;
            }
            value = argv[++i];
        }
        if (option == "--path")
            value = absolutePath(value);
        json.append(",").append(InstanceClient::jsonString(option.substr(2)));
        json.append(":").append(InstanceClient::jsonString(value));
    }
    json += "}";
    return sendJsonCommand(socket, json);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        usage();
        return 0;
    }
    std::string error;
    const std::string folder = InstanceClient::runtimeDirectory(&error);
    if (folder.empty()) {
        std::fprintf(stderr, "lumetra: %s\n", error.c_str());
        return 1;
    }
    const std::string socket = InstanceClient::socketPath(folder);

    if (first == "capture" || first == "edit")
        return sendCapture(socket, argc, argv);
    // Read from the history's files, whether a copy runs or not.
    if (first == "history" || first == "uploader")
        return runInterface(argc, argv);

    if (first == "--command") {
        if (argc < 3) {
            usage();
            return 1;
        }
        return sendCommand(socket, argv[2]);
    }

    if (first == "/uninst") {
        InstanceClient::sendUser(socket, InstanceProtocol::QuitCommand);
        for (int i = 0; i < 10 && InstanceClient::isRunning(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return 0;
    }

    int lock = -1;
    switch (InstanceClient::acquireLock(InstanceClient::lockPath(folder), lock)) {
    case InstanceClient::LockResult::HeldElsewhere:
        // Another copy runs: bring it forward, unless this one was started at sign-in. A copy that holds
        // the lock but does not answer yet is still starting; this one just goes.
        if (first != "/start")
            InstanceClient::sendUser(socket, InstanceProtocol::ShowCommand);
        return 0;
    case InstanceClient::LockResult::Failed:
        std::fprintf(
            stderr, "lumetra: cannot create the lock in %s: %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    case InstanceClient::LockResult::Acquired:
        break;
    }
    // The lock descriptor stays open until the process ends.
    return runInterface(argc, argv);
}
