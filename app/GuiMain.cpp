// The running copy: loaded by the launcher once it holds the single-instance lock.

#include "HistoryController.h"
#include "Lumetra.h"
#include "MainWindow.h"
#include "UploaderCommand.h"

#include "platform/Platform.h"
#include "support/Translation.h"

#include <QApplication>
#include <QIcon>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <malloc.h>

namespace {

// The display to run on: LUMETRA_BACKEND (x11 or wayland) when set, else Wayland in a Wayland session
// (XWayland shows an X11 program only other X11 programs), else X11. QT_QPA_PLATFORM, when set, wins.
void chooseDisplay()
{
    const QByteArray chosen = qgetenv("LUMETRA_BACKEND");
    const bool wayland = chosen == "wayland"
        || (chosen != "x11"
            && (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland"));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", wayland ? "wayland" : "xcb");
    // On X11 the program scales its windows itself from each monitor's DPI; Qt's own scaling would shrink
    // the screen it reports. On Wayland the compositor's scales are Qt's.
    if (!wayland && !qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

} // namespace

extern "C" __attribute__((visibility("default"))) int lumetraGuiMain(int argc, char** argv)
{
    // `lumetra history`: the list for scripts, read from the files alone, without a display.
    if (argc > 1 && std::strcmp(argv[1], "history") == 0) {
        std::fputs(HistoryController::listing(CaptureHistory().entries()).toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "uploader") == 0)
        return runUploaderCommand(argc, argv);
    // Every capture needs the same few buffers of megabytes. Fixed thresholds keep them in the heap for
    // the next capture: fresh pages cost about 3 ms per megabyte to fault in, and glibc's sliding
    // thresholds let the heaps of the encoder's threads grow capture after capture. Bitmaps beyond
    // 64 MiB still get their own mappings and go back to the system when freed.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    // One heap for every thread: malloc_trim gives back the top of the main heap only, so what a worker
    // thread's own heap held would stay resident after the program comes to rest.
    mallopt(M_ARENA_MAX, 1);
    // A resident program outlives whatever started it: a log line to a pipe nobody reads any more must
    // not end it (writes then fail with EPIPE instead).
    std::signal(SIGPIPE, SIG_IGN);
    chooseDisplay();
    QApplication application(argc, argv);
    // The window hides instead of closing; only a real close of the main window ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationDisplayName(QString());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/lumetra.png")));
    // The desktop matches the program's windows with its application entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.brenholt.Lumetra"));

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();

    // Before the first window: its texts are translated as it is set up.
    initTranslation();
    const std::unique_ptr<Platform> platform = createPlatform();
    Lumetra program(*platform, arguments);
    // A quit can arrive while the start-up still shows a message, in a loop of its own: exit() ends that
    // one too (quit() only acts once the application's loop runs), and the application's is never entered.
    bool ended = false;
    QObject::connect(
        &program, &Lumetra::ended, &application,
        [&ended] {
            ended = true;
            QApplication::exit(0);
        },
        Qt::QueuedConnection);
    program.start();
    if (ended)
        return 0;
    if (arguments.value(0) != QLatin1String("/start"))
        program.window().show();
    return application.exec();
}
