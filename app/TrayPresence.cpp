#include "TrayPresence.h"

#include "support/ShellHelpers.h"
#include "support/Translation.h"

#include <QIcon>
#include <QSystemTrayIcon>

TrayPresence::TrayPresence(QMenu* menu, QObject* parent)
    : QObject(parent), m_icon(new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/lumetra.png")), this))
{
    m_icon->setObjectName(QStringLiteral("TrayIcon"));
    m_icon->setContextMenu(menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit activated();
    });
    updateToolTip();
}

void TrayPresence::show()
{
    m_icon->show();
}

void TrayPresence::updateToolTip(int countdownSeconds)
{
    QString tip
        = translateText(ProductCaption) + QLatin1Char(' ') + versionText(QStringLiteral("%d.%d.%d.%d"));
    if (countdownSeconds > 0) {
        tip += QLatin1Char('\n') + translateText(QStringLiteral("캡쳐까지 %s초"));
        tip.replace(QLatin1String("%s"), QString::number(countdownSeconds));
    }
    m_icon->setToolTip(tip);
}
