#pragma once
// Drives the interface's QML under the offscreen platform: a QQuickView on the shared engine, with fixture
// pictures, the font pinned to Inter, a preview or real settings model, clicks, hovers, drags and grabs.
// A QML warning fails the load.
#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "../settings/ModelFixture.h"
#include "UiFixtures.h"
#include "ui/SettingsBridge.h"

namespace kestrove::testing {

// The application, made once (offscreen, Inter), and the fixture resource folder.
void ensureGuiApp();
// A folder of tiny generated pictures: glyph masks for every glyph, PNG and JPEG pictures, a portrait JPEG
// with an EXIF orientation, and a shared sheet with five lamp frames.
QString fixtureFolder();
// An empty resource folder: every picture missing.
QString emptyFolder();

class ViewHarness {
public:
    ViewHarness();
    ~ViewHarness();

    // Loads QML source (the kit is imported) sized `size`, with initial properties; null on any warning.
    QQuickItem* load(const QString& body, QSize size, const QVariantMap& properties = {});
    QQuickItem* root() const { return root_; }
    QQuickView& view() { return *view_; }
    QQuickItem* find(const QString& objectName) const;
    QList<QQuickItem*> findAll(const QString& objectName) const;

    void click(QQuickItem* item, QPointF at = {-1, -1});
    void clickAt(QPointF scenePoint);
    void hover(QQuickItem* item, QPointF at = {-1, -1});
    void hoverAt(QPointF scenePoint);
    void drag(QPointF from, QPointF to, int steps = 8);
    QImage grab();
    void save(const QImage& image, const QString& name) const;
    // Runs the event loop for `ms`.
    static void wait(int ms);
    QPointF sceneCentre(QQuickItem* item) const;

    QStringList warnings;

private:
    std::unique_ptr<QQuickView> view_;
    QQuickItem* root_ = nullptr;
};

// A real settings model over a memory store (ModelFixture's), with its bridge.
struct BridgeFixture : ModelFixture {
    std::unique_ptr<SettingsBridge> bridge;
    SettingsBridge& makeBridge() {
        bridge.reset();
        make();
        bridge = std::make_unique<SettingsBridge>(*model);
        return *bridge;
    }
    void SetUp() override { ensureGuiApp(); }
    void TearDown() override {
        bridge.reset();
        model.reset();
    }
};

// A settings panel of type `Panel` shown over a bridge, with its rules model bound to that bridge.
template <class Rules> struct PanelFixture : BridgeFixture {
    Rules rules;
    std::optional<ViewHarness> harness;

    PanelFixture(const char* panel, QSize size) : panel_(panel), size_(size) {}
    void SetUp() override {
        BridgeFixture::SetUp();
        beforeBridge();
        makeBridge();
        rules.setBridge(bridge.get());
    }
    void TearDown() override {
        harness.reset();
        rules.setBridge(nullptr);
        BridgeFixture::TearDown();
    }
    ViewHarness& show() {
        ViewHarness& h = harness.emplace();
        EXPECT_NE(h.load(QString("%1 { }").arg(panel_), size_,
                         {{"model", QVariant::fromValue<QObject*>(bridge.get())}}),
                  nullptr);
        return h;
    }
    ViewHarness& view() { return *harness; }

protected:
    virtual void beforeBridge() {}

private:
    const char* panel_;
    QSize size_;
};

} // namespace kestrove::testing
