#include "WaylandClipboard.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

Q_DECLARE_LOGGING_CATEGORY(lcWayland)

WaylandClipboard::WaylandClipboard(std::unique_ptr<Clipboard> fallback)
    : m_fallback(std::move(fallback)), m_copier(QStandardPaths::findExecutable(QStringLiteral("wl-copy")))
{ }

bool WaylandClipboard::copy(const QByteArray& data, const QString& type)
{
    QProcess copier;
    copier.start(m_copier, { QStringLiteral("--type"), type });
    if (!copier.waitForStarted(5000))
        return false;
    copier.write(data);
    copier.closeWriteChannel();
    // It ends once the data is read and its background copy serves the clipboard.
    if (!copier.waitForFinished(10000) || copier.exitStatus() != QProcess::NormalExit
        || copier.exitCode() != 0) {
        qCWarning(lcWayland) << "wl-copy could not take the clipboard:" << copier.readAllStandardError();
        copier.kill();
        return false;
    }
    return true;
}

bool WaylandClipboard::setPng(const QByteArray& png)
{
    if (!m_copier.isEmpty() && copy(png, QStringLiteral("image/png")))
        return true;
    return m_fallback->setPng(png);
}

bool WaylandClipboard::setText(const QString& text)
{
    if (!m_copier.isEmpty() && copy(text.toUtf8(), QStringLiteral("text/plain;charset=utf-8")))
        return true;
    return m_fallback->setText(text);
}
