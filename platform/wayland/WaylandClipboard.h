#pragma once

#include "platform/Clipboard.h"

#include <functional>
#include <memory>

// The clipboard in a Wayland session. A compositor gives the clipboard only to the client that has the
// keyboard focus, which a program in the notification area, commanded from the desktop's own key binding,
// rarely has. wlroots desktops offer a data-control protocol for that case, which wl-copy (wl-clipboard)
// speaks: it takes the data, then serves it from the background until something else is copied. Without
// it, Qt's own Wayland clipboard serves only while a window of this program has the keyboard focus; else the
// set fails and says what to install, rather than seeming to work.
class WaylandClipboard final : public Clipboard
{
public:
    explicit WaylandClipboard(std::unique_ptr<Clipboard> fallback);

    bool setPng(const QByteArray& png) override;
    bool setText(const QString& text) override;
    QString failure() const override { return m_failure; }

private:
    bool copy(const QByteArray& data, const QString& type);
    bool take(const QByteArray& data, const QString& type, const std::function<bool()>& throughQt);

    std::unique_ptr<Clipboard> m_fallback;
    QString m_copier;
    QString m_failure;
};
