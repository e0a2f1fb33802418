#pragma once

#include "RemoteCommand.h"
#include "targets/CaptureRequest.h"

#include <functional>
#include <optional>

class Settings;
class SourceTable;
class TargetTable;

// Makes capture requests: from the settings, as the hotkey and the plain command ask for them, and from a
// command's options over the settings, refusing what names nothing or a file that cannot be written.
class CaptureRequests
{
public:
    // `pixelsPerInch` of the monitor the main window is on, which a printout is sized by.
    CaptureRequests(const Settings& settings, const SourceTable& sources, const TargetTable& targets,
        std::function<int()> pixelsPerInch);

    CaptureRequest fromSettings() const;
    // Empty, with the reason, when an option names no source or target, or a path is given for a target
    // that writes no file, or names a file that cannot be written or exists and may not be overwritten.
    std::optional<CaptureRequest> fromArguments(const CaptureArguments& arguments, QString* error) const;

private:
    // The uploader and the recording format a command asks for, each only for its target.
    bool applyTargetOptions(const CaptureArguments& arguments, CaptureRequest& request, QString* error) const;

    const Settings& m_settings;
    const SourceTable& m_sources;
    const TargetTable& m_targets;
    std::function<int()> m_pixelsPerInch;
};
