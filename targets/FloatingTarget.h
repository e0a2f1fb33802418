#pragma once

#include "Target.h"
#include "sharing/FloatingWindow.h"

#include <functional>
#include <memory>
#include <vector>

// What the floating windows' own menus need long after their capture: the choices as they are then, and
// someone to tell the user that a save failed.
struct FloatingChoices
{
    std::function<QString()> saveFolder;
    std::function<int()> jpegQuality;
    std::function<int()> webpQuality;
    std::function<void(QWidget* window, const QString& reason)> saveFailed;
};

// The capture pinned in a floating window over the place it was taken from. The windows stay until
// deleted from their own menu or the program ends.
class FloatingTarget final : public QObject, public Target, public FloatingHost
{
public:
    FloatingTarget(Platform& platform, FloatingChoices choices);
    ~FloatingTarget() override;

    bool needsScreenPlace() const override { return true; }
    void deliver(const CaptureRequest& request, Shot& shot, Done done) override;

    // The open windows, in opening order.
    const std::vector<std::unique_ptr<FloatingWindow>>& windows() const { return m_windows; }

    QString saveFolder() const override { return m_choices.saveFolder(); }
    int jpegQuality() const override { return m_choices.jpegQuality(); }
    int webpQuality() const override { return m_choices.webpQuality(); }
    Platform& platform() const override { return m_platform; }
    void saveFailed(FloatingWindow* window, const QString& reason) override
    {
        m_choices.saveFailed(window, reason);
    }
    void deleteFloating(FloatingWindow* window) override;

private:
    Platform& m_platform;
    FloatingChoices m_choices;
    std::vector<std::unique_ptr<FloatingWindow>> m_windows;
    // Deleted windows, freed once the menu that deleted them has returned.
    std::vector<std::unique_ptr<FloatingWindow>> m_leaving;
};
