#pragma once

#include "platform/Clipboard.h"

#include <memory>

// The clipboard in a Wayland session. A compositor gives the clipboard only to the client that has the
// keyboard focus, which a program in the notification area, commanded from the desktop's own key binding,
// rarely has. wlroots desktops offer a data-control protocol for that case, which wl-copy (wl-clipboard)
// speaks: it takes the data, then serves it from the background until something else is copied. Without
// wl-copy, Qt's own Wayland clipboard is used.
class WaylandClipboard final : public Clipboard
{
public:
    explicit WaylandClipboard(std::unique_ptr<Clipboard> fallback);

    bool setPng(const QByteArray& png) override;
    bool setText(const QString& text) override;

private:
    bool copy(const QByteArray& data, const QString& type);

    std::unique_ptr<Clipboard> m_fallback;
    QString m_copier;
};
