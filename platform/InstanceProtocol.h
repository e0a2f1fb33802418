#pragma once

// The command channel between copies of the program, shared by the Qt-free launcher and the running copy.
//
// One request per connection on the Unix socket "TFrmLumetra", all numbers little-endian:
//   u32 message, u32 param         ProgramMessage: param is a command to the program; CommandMessage:
//                                  param says what the text is
//   CommandMessage only: the text as UTF-16LE code units, ended by a NUL unit
// The answer is one i32, written once the running copy has carried the request out; then the connection
// closes. A JSON command sent with the param JsonCommandWithText is answered with a Status, followed by a
// text in UTF-8 up to the connection's end: what was written (a file, a colour's code), or why nothing was.

#include <cstddef>
#include <cstdint>

namespace InstanceProtocol {

// The message numbers are the window-message values that other programs already send.
constexpr std::uint32_t ProgramMessage = 0x0400;
constexpr std::uint32_t CommandMessage = 0x004A;
// The param of a command message whose text is a JSON command, answered 1 when carried out, else 0.
constexpr std::uint32_t JsonCommand = 1;
// The same, answered with a Status and a text.
constexpr std::uint32_t JsonCommandWithText = 2;

// How a command with a text answer ended; the command line exits with it.
enum Status : std::int32_t {
    Done = 0,
    Failed = 1,
    // Not an answer: no running copy answered.
    NotRunning = 2,
    // Unknown command, source, target or option, or a value out of range.
    Invalid = 3,
    // The source or target cannot work on this desktop or system.
    Unavailable = 4,
    // Another capture, a countdown or a recording's start is under way.
    Busy = 5,
    // The user cancelled (a selection, the desktop's dialog, the countdown).
    Cancelled = 6,
};

// The parameters of a program message from a second copy.
constexpr std::uint32_t ShowCommand = 1; // bring the running copy's window to the front
constexpr std::uint32_t QuitCommand = 2; // end the running copy without a question

constexpr const char* MutexName = "LumetraMutex";
constexpr const char* WindowClass = "TFrmLumetra";

constexpr std::size_t HeaderBytes = 8;
// Commands are a few dozen characters; anything longer is refused unread.
constexpr std::size_t MaxTextBytes = 64 * 1024;
// A client that stops sending for this long is answered 0 and dropped.
constexpr int IdleTimeoutMs = 5000;

} // namespace InstanceProtocol
