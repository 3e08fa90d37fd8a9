#pragma once
// The settings window: the QML settings view on the shared engine in a decorated, dark window of at least
// 790 × 585 that remembers its frame under its own key, movable by its background, with the main-menu keys
// (Ctrl+W closes, Ctrl+M minimises, Ctrl+Q quits, Ctrl+, is the tray menu's Settings…). Main thread only.
#include <QQuickView>
#include <QRect>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QQmlEngine;

namespace kestrove {

class KeyValueStore;
class SettingsBridge;

class SettingsWindow : public QQuickView {
public:
    static constexpr int width = 816, height = 680, minWidth = 790, minHeight = 585, maxSide = 16384;
    static constexpr const char* frameKey = "Kestrove controls";

    SettingsWindow(QQmlEngine& engine, SettingsBridge& bridge, KeyValueStore& store);
    ~SettingsWindow() override;

    // The remembered frame, when its text holds four finite numbers, its size lies within the minimum and
    // 16384, and it overlaps one of `available` by at least 200 × 100.
    static std::optional<QRect> restoredFrame(const std::optional<std::string>& text,
                                              const std::vector<QRect>& available);
    // A frame of the default size centred in `available`.
    static QRect centred(const QRect& available);

    std::function<void()> onShown;
    std::function<void()> onFrameChanged; // moved, resized, minimised or restored
    std::function<void()> onClosed;
    std::function<void()> onQuitKey;
    std::function<void()> onSettingsKey;

protected:
    void showEvent(QShowEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    void changed();
    void saveFrame();
    void markDark();

    KeyValueStore& store_;
    QTimer save_;
    bool placed_ = false;
};

} // namespace kestrove
