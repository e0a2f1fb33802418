#pragma once

// The capture sources as indexes of the main window's source list and as stored in the setting "area".
namespace SourceIndex {
enum Index : int {
    FullScreen = 0, // the monitor under the pointer
    Region = 1, // the region frame's hole
    DragRegion = 2, // a rectangle dragged over the frozen screen
    ActiveWindow = 3,
    WindowUnderPointer = 4,
    WebPage = 5, // the whole page of the browser window
    ColorPicker = 6,
    ScrollingWindow = 7, // a window's whole content, scrolled step by step
};
} // namespace SourceIndex
