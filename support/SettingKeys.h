#pragma once

#include <QString>

#include <algorithm>
#include <array>
#include <span>

// Every value the program keeps in its settings store, each written once: its name (as earlier versions
// wrote it, so that stored files keep working), its type, its default and, where it has one, the set or the
// range of its meaningful values. A stored value outside them is read as it is; each user says what it
// means there (a menu checks no item, a size is clamped).
namespace Setting {

template <typename T> struct Key
{
    const char* name;
    T fallback;
};

// An integer whose values are those of a menu group.
struct Choice
{
    const char* name;
    int fallback;
    std::span<const int> values;

    bool allows(int value) const { return std::find(values.begin(), values.end(), value) != values.end(); }
};

// An integer that means something only within [minimum, maximum].
struct Bounded
{
    const char* name;
    int fallback;
    int minimum;
    int maximum;

    int clamp(int value) const { return std::clamp(value, minimum, maximum); }
};

// Text whose default depends on the system: the reader gives it.
struct Text
{
    const char* name;
};

// A place on the desktop, whose default depends on the monitors: the reader gives it.
struct Coordinate
{
    const char* name;
};

inline constexpr std::array<int, 5> RecordLimitMinutes { 0, 30, 60, 120, 240 };
// The stored values of the naming menu's items in their order: the second item stores 3, as it always did.
inline constexpr std::array<int, 3> NamingValues { 1, 3, 2 };
// The capture sound: none, before the picture is taken, after it has reached its target.
inline constexpr std::array<int, 3> SoundValues { 1, 2, 3 };
enum CaptureSound : int { SoundNone = 1, SoundBefore = 2, SoundAfter = 3 };

inline constexpr Text Language { "language" };
inline constexpr Text SaveFolder { "path" };
// Words and phrases the editor proposes to hide wherever they appear, separated by commas or line breaks.
inline constexpr Text SensitiveWords { "sensitive_words" };
inline constexpr Key<bool> RecordAudio { "audio", false };
// Still captures open in the editor before they go to their target.
inline constexpr Key<bool> EditBeforeDelivering { "edit", false };
// The recent captures are kept (on by default), so many of them and their files up to so many megabytes.
inline constexpr Key<bool> KeepHistory { "history", true };
inline constexpr Bounded HistoryCount { "history_count", 50, 1, 10000 };
inline constexpr Bounded HistoryMegabytes { "history_megabytes", 500, 1, 1 << 20 };
// A scrolling capture stops at this height; by hand, the user scrolls and the capture follows.
inline constexpr Bounded ScrollingHeight { "scroll_height", 30000, 100, 1000000 };
inline constexpr Key<bool> ScrollByHand { "scroll_manual", false };
inline constexpr Key<bool> ShowPointer { "mouse", true };
inline constexpr Key<bool> EncoderLog { "ffmpeg_log", false };
// Indexes of the main window's lists; an index outside its list selects nothing.
inline constexpr Key<int> Source { "area", 0 };
inline constexpr Key<int> Target { "saveto", 0 };
inline constexpr Key<int> JpegQuality { "jpeg_quality", 1 };
inline constexpr Key<int> WebpQuality { "webp_quality", 1 };
inline constexpr Key<int> RecognitionLanguage { "language_ocr", 0 };
inline constexpr Choice Naming { "append", 1, NamingValues };
inline constexpr Choice Sound { "sound", SoundBefore, SoundValues };
inline constexpr Choice RecordLimit { "record_limit", 0, RecordLimitMinutes };
// What a recording is written as: MP4, GIF or WebM; and a GIF's frame rate and widest width.
enum RecordFormatValue : int { FormatMp4 = 0, FormatGif = 1, FormatWebm = 2 };
inline constexpr std::array<int, 3> RecordFormats { FormatMp4, FormatGif, FormatWebm };
inline constexpr Choice RecordFormat { "format", FormatMp4, RecordFormats };
inline constexpr Bounded GifFramesPerSecond { "gif_fps", 15, 1, 30 };
inline constexpr Bounded GifWidth { "gif_width", 960, 16, 7680 };

// The hotkey: a Windows virtual-key code (0x2C, Print Screen) plus 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt.
inline constexpr Key<int> HotKey { "hotkey", 0x2C };

// The region frame's hole and place, and the size dialog's three presets.
inline constexpr int FrameSizeMinimum = 64;
inline constexpr int FrameSizeMaximum = 9999;
inline constexpr Key<int> FrameWidth { "width", 480 };
inline constexpr Key<int> FrameHeight { "height", 360 };
// Their defaults centre the frame on the primary monitor: the reader gives them.
inline constexpr Coordinate FrameLeft { "left" };
inline constexpr Coordinate FrameTop { "top" };
inline constexpr std::array<Bounded, 3> PresetWidths { Bounded { "width_1", 320, FrameSizeMinimum,
                                                           FrameSizeMaximum },
    Bounded { "width_2", 640, FrameSizeMinimum, FrameSizeMaximum },
    Bounded { "width_3", 720, FrameSizeMinimum, FrameSizeMaximum } };
inline constexpr std::array<Bounded, 3> PresetHeights { Bounded { "height_1", 240, FrameSizeMinimum,
                                                            FrameSizeMaximum },
    Bounded { "height_2", 480, FrameSizeMinimum, FrameSizeMaximum },
    Bounded { "height_3", 480, FrameSizeMinimum, FrameSizeMaximum } };

// Where uploads go and whom the update check asks; LUMETRA_UPLOAD_HOST and LUMETRA_UPDATE_URL win.
inline constexpr Text UploadHost { "upload_host" };
// The imported uploader pictures go to; empty for the image store.
inline constexpr Text UploadDestination { "upload_destination" };
inline constexpr Text UpdateUrl { "update_url" };
// The desktop's leave to stream a monitor again without asking.
inline constexpr Text ScreencastToken { "screencast_token" };
// Notes shown once: the desktop portal may ask for leave; the desktop binds the hotkey itself.
inline constexpr Key<bool> PortalTold { "portal_told", false };
inline constexpr Key<bool> DesktopKeysTold { "desktop_keys_told", false };

} // namespace Setting
