#include "DesktopFloor.h"

#include "PictureWindow.h"
#include "Pictures.h"
#include "platform/InstanceClient.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <cstdio>

namespace {

const QString Program = QStringLiteral(LUMETRA_BINARY_DIR "/lumetra");

} // namespace

DesktopLumetra::DesktopLumetra()
{
    QDir().mkpath(out(QString()));
}

DesktopLumetra::~DesktopLumetra()
{
    stop();
}

bool DesktopLumetra::start(const QString& settings, bool firstStart, const QString& program)
{
    const QString config = m_folder.filePath(QStringLiteral("config"));
    QDir().mkpath(config + QStringLiteral("/Brenholt"));
    QFile file(config + QStringLiteral("/Brenholt/Lumetra.conf"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString told = firstStart ? QString() : QStringLiteral("portal_told=1\ndesktop_keys_told=1\n");
    file.write(QStringLiteral("[General]\npath=%1\nlanguage=en\nmouse=0\n%2%3\n")
                   .arg(out(QString()), told, settings)
                   .toUtf8());
    file.close();
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    // The program finds its display itself, as on a desktop.
    m_environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(m_environment);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(m_folder.filePath(QStringLiteral("lumetra.log")));
    m_process->start(program.isEmpty() ? Program : program, { QStringLiteral("/start") });
    QElapsedTimer clock;
    clock.start();
    while (!InstanceClient::isRunning(socket().toStdString())) {
        if (clock.hasExpired(30000) || m_process->state() == QProcess::NotRunning)
            return false;
        QTest::qWait(50);
    }
    return true;
}

void DesktopLumetra::stop()
{
    if (!m_process)
        return;
    InstanceClient::sendUser(socket().toStdString(), 2);
    if (!m_process->waitForFinished(10000))
        m_process->kill();
    m_process->waitForFinished();
    m_process.reset();
}

QString DesktopLumetra::out(const QString& name) const
{
    return m_folder.filePath(QStringLiteral("out/") + name);
}

QString DesktopLumetra::settingsText() const
{
    QFile file(m_folder.filePath(QStringLiteral("config/Brenholt/Lumetra.conf")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QByteArray DesktopLumetra::log() const
{
    QFile file(m_folder.filePath(QStringLiteral("lumetra.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString DesktopLumetra::socket() const
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/TFrmLumetra");
}

ProbeWindow::~ProbeWindow()
{
    m_process.kill();
    m_process.waitForFinished();
}

bool ProbeWindow::show()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
        environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    m_process.setProcessEnvironment(environment);
    m_process.start(QCoreApplication::applicationFilePath(), { QLatin1String(Argument) });
    return m_process.waitForReadyRead(20000) && m_process.readLine().trimmed() == "shown";
}

int ProbeWindow::run(int argc, char** argv)
{
    QApplication application(argc, argv);
    PictureWindow window(Pictures::quarters(400, 300), QPoint(), Qt::Window);
    window.setWindowTitle(QStringLiteral("probe"));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    std::printf("shown\n");
    std::fflush(stdout);
    return application.exec();
}
