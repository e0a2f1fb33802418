#pragma once

class QLabel;
class QString;
class QWidget;

// Design pixels (96 per inch) in the pixels of the widget's monitor, or the primary monitor's while it has
// none. Halves go to the even neighbour, as the design tool's rounding does.
int scaled(const QWidget* widget, int designPixels);

// Makes `label` `designWidth` design pixels wide and as high as `text` is in the label's font: a caption
// keeps the room its tallest translation needs.
void fitCaption(QLabel* label, const QString& text, int designWidth);
