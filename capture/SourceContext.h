#pragma once

class QWidget;
class RecordingControl;
class ScreenCapture;
class WindowSystem;

// What the sources work with: the capture engine over the screen, the desktop's windows, the window their
// own windows belong to, and the recording that the region frame follows.
struct SourceContext
{
    ScreenCapture& engine;
    WindowSystem& windows;
    QWidget* owner;
    RecordingControl& recording;
};
