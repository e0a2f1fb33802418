#include "Dpi.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <cmath>

int scaled(const QWidget* widget, int designPixels)
{
    const QScreen* current = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    const double dpi = current ? current->logicalDotsPerInch() : 96.0;
    return int(std::nearbyint(designPixels * dpi / 96.0));
}

void fitCaption(QLabel* label, const QString& text, int designWidth)
{
    QLabel sample(text);
    sample.setFont(label->font());
    sample.adjustSize();
    label->resize(scaled(label, designWidth), sample.height());
}
