#pragma once

// What the real-desktop floors share: the built program started as a user starts it on that desktop, and a
// window of the test's own to take.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// The program at its /start, with settings of the test's choosing and its pictures in a folder of its own.
class DesktopLumetra
{
public:
    DesktopLumetra();
    ~DesktopLumetra();

    // `settings`: lines under [General] on top of the common ones (English, the out folder, and the
    // first-start notes already told unless `firstStart`). False when the program did not come up.
    bool start(const QString& settings, bool firstStart = false, const QString& program = {});
    void stop();

    QString out(const QString& name) const;
    QString settingsText() const;
    QByteArray log() const;
    // The environment a command in the same session runs in.
    const QProcessEnvironment& environment() const { return m_environment; }

private:
    QString socket() const;

    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
    QProcessEnvironment m_environment;
};

// A window of its own: this test program again, as a Wayland client of the desktop, showing
// Pictures::quarters(400, 300). Apart, because Qt's Wayland client keeps allocations until exit that the leak
// checker would blame on the test.
class ProbeWindow
{
public:
    ~ProbeWindow();
    bool show();

    // main() hands over to this when its first argument is ProbeWindow::Argument.
    static constexpr const char* Argument = "--probe";
    static int run(int argc, char** argv);

private:
    QProcess m_process;
};
