// What assistive technologies read: the accessibility tree of the popover and of each settings section,
// through Qt's accessibility interfaces (the ones its AT-SPI bridge serves), offscreen. Accessibility is
// switched on after the views are made, as when a screen reader starts while the program runs.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QQmlProperty>
#include <optional>

#include "ViewHarness.h"

namespace kestrove::testing {
namespace {

// Each test builds one view in the harness, flattens its accessibility tree into a list of Node
// and compares that list with a table of Expect rows. show() loads the view and has collect() walk
// the tree, check() does the comparing, and dump() prints the whole tree when a row is not found.
// The nodes are copies, so a list stays usable after its view is gone. makeBridge() has to run
// before show() or section(), which reach for the bridge and the model.
struct Node {
    QAccessible::Role role;
    QString name, description;
    QAccessible::State state;
    std::optional<std::pair<double, double>> range;
    int depth;
    QAccessible::Role parentRole;
};

// Walks depth first, a node before its children, so the list order and the depth together are
// enough to print the tree. A null or invalid interface ends its branch. The depth limit stops a
// tree that loops back on itself: a node at depth 64 is still recorded, one at 65 is not.
void collect(QAccessibleInterface* a, int depth, QAccessible::Role parent, std::vector<Node>& out) {
    if (!a || !a->isValid() || depth > 64) return;
    Node n{a->role(),
           a->text(QAccessible::Name),
           a->text(QAccessible::Description),
           a->state(),
           std::nullopt,
           depth,
           parent};
    // Controls without a value interface keep an empty range, so check() can tell "no range" from
    // a range of 0 to 0.
    if (QAccessibleValueInterface* v = a->valueInterface())
        n.range = std::pair(v->minimumValue().toDouble(), v->maximumValue().toDouble());
    out.push_back(n);
    // The children get this node's role as their parent role, not the one passed in. That copy is
    // how check() later finds a text directly inside a button.
    for (int i = 0; i < a->childCount(); ++i) collect(a->child(i), depth + 1, n.role, out);
}

// Two spaces of indent per level, then the role as a number. A slider at depth 1 could print as "
// 51 'Snowfall' (48%) 0.000000..1.000000".
std::string dump(const std::vector<Node>& nodes) {
    std::string out;
    for (const Node& n : nodes) {
        out += std::string(std::size_t(n.depth) * 2, ' ') + std::to_string(int(n.role)) + " '" +
               n.name.toStdString() + "'";
        if (!n.description.isEmpty()) out += " (" + n.description.toStdString() + ")";
        if (n.state.invisible) out += " invisible";
        if (n.state.checked) out += " checked";
        if (n.state.selected) out += " selected";
        if (n.state.disabled) out += " disabled";
        if (n.range) out += " " + std::to_string(n.range->first) + ".." + std::to_string(n.range->second);
        out += "\n";
    }
    return out;
}

// A control as assistive technologies should read it; -1 and none are not checked.
struct Expect {
    QAccessible::Role role;
    const char* name;
    // Null leaves the description unchecked, whereas an empty string would demand an empty
    // description.
    const char* description = nullptr;
    // Integers rather than bools, to have a third value: 0 demands that the state is off, 1 that
    // it is on.
    int checked = -1, selected = -1, disabled = -1;
    std::optional<std::pair<double, double>> range = std::nullopt;
};

// Rows are looked up one by one, so their order in the table does not matter. A row that is not
// found returns from check() at once, skipping the later rows and the checks on absent and hidden
// controls, but the calling test goes on.
void check(const std::vector<Node>& nodes, const std::vector<Expect>& table,
           const std::vector<const char*>& absent) {
    for (const Expect& e : table) {
        SCOPED_TRACE(e.name);
        const Node* found = nullptr;
        // Role and name must both match, and the first such node in tree order is taken. The names
        // hold characters such as ’, hence the conversion from UTF-8.
        for (const Node& n : nodes)
            if (!found && n.role == e.role && n.name == QString::fromUtf8(e.name)) found = &n;
        ASSERT_NE(found, nullptr) << "role " << int(e.role) << " not in\n" << dump(nodes);
        if (e.description) {
            EXPECT_EQ(found->description.toStdString(), e.description);
        }
        if (e.checked >= 0) {
            EXPECT_EQ(found->state.checked, bool(e.checked));
        }
        if (e.selected >= 0) {
            EXPECT_EQ(found->state.selected, bool(e.selected));
        }
        if (e.disabled >= 0) {
            EXPECT_EQ(found->state.disabled, bool(e.disabled));
        }
        if (e.range) {
            // Has to stop here when there is no range, because the next lines dereference it.
            ASSERT_TRUE(found->range.has_value());
            EXPECT_DOUBLE_EQ(found->range->first, e.range->first);
            EXPECT_DOUBLE_EQ(found->range->second, e.range->second);
        }
    }
    // An absent name is compared whole and with nodes of every role, so "Pause" would not object
    // to "Pause Kestrove".
    for (const char* name : absent)
        for (const Node& n : nodes)
            EXPECT_NE(n.name.toStdString(), name) << "a hidden control is in the tree";
    // These two rules hold for the whole tree, whatever the table lists.
    for (const Node& n : nodes) {
        EXPECT_FALSE(n.state.invisible) << "hidden: " << int(n.role) << " " << n.name.toStdString();
        // A button's own words are its name; its label's text is not read a second time.
        EXPECT_FALSE(n.role == QAccessible::StaticText && n.parentRole == QAccessible::Button)
            << "inside a button: " << n.name.toStdString();
    }
}

struct Access : BridgeFixture {
    // Optional, so that one test can drop a view and build the next, as ThePopover does.
    std::optional<ViewHarness> harness;
    void TearDown() override {
        QAccessible::setActive(false);
        // The view was handed a plain pointer to the bridge, so it goes before the base fixture
        // tears down.
        harness.reset();
        BridgeFixture::TearDown();
    }
    // Starts over on each call: accessibility off, old view dropped, new view loaded,
    // accessibility on. A second call in the same test therefore reads a fresh view, not an
    // updated one.
    std::vector<Node> show(const char* view, QSize size) {
        QAccessible::setActive(false);
        harness.reset();
        ViewHarness& h = harness.emplace();
        // EXPECT and not ASSERT, since ASSERT returns without a value and would not compile in a
        // function that returns a vector.
        EXPECT_NE(h.load(QString("%1 { }").arg(view), size,
                         {{"model", QVariant::fromValue<QObject*>(bridge.get())}}),
                  nullptr);
        QAccessible::setActive(true);
        h.wait(20);
        std::vector<Node> out;
        // The root has no parent, and NoRole keeps it from counting as a text inside a button.
        collect(QAccessible::queryAccessibleInterface(&h.view()), 0, QAccessible::NoRole, out);
        return out;
    }
    std::vector<Node> section(const char* name) {
        // Selected before the view is loaded, so the view opens on this section. The choice stays
        // in the model afterwards.
        model->setSelectedSection(name);
        return show("KestroveSettingsView", QSize(816, 680));
    }
};

using R = QAccessible::Role;

TEST_F(Access, ThePopover) {
    makeBridge(); // a March morning: Winter Garden
    // The three numbers after the description are checked, selected and disabled, so "-1, -1, 0"
    // asks only that the control is enabled.
    check(show("KestrovePopover", QSize(296, 292)),
          {{R::Heading, "Kestrove"},
           {R::StaticText, "Winter Garden", nullptr, -1, -1, 0}, // a text is never dimmed
           {R::Button, "Mute sound"},
           {R::Button, "Pause Kestrove"},
           {R::Slider, "Snowfall", "48%", -1, -1, 0, std::pair(0.0, 1.0)},
           {R::Button, "Call Yeti", nullptr, -1, -1, 0},
           {R::Button, "Build Snowman"},
           {R::CheckBox, "Keep behind windows", nullptr, 0},
           {R::Button, "Settings"},
           {R::Button, "Clear snow"},
           {R::Button, "Quit Kestrove"}},
          {"Snowed in — click to clear"});
    // Pausing changes the status text and the button's name, and "Call Yeti" goes from enabled (0)
    // to disabled (1).
    model->setRunning(false);
    check(show("KestrovePopover", QSize(296, 292)),
          {{R::StaticText, "Paused", nullptr, -1, -1, 0},
           {R::Button, "Resume Kestrove"},
           {R::Button, "Call Yeti", nullptr, -1, -1, 1}},
          {});
}

TEST_F(Access, TheScenesSection) {
    makeBridge();
    model->setSurprises(false);
    // "Scenes" is listed twice, as the selected button and as the heading; the role tells them
    // apart.
    check(section("Scenes"),
          {{R::Button, "Scenes", nullptr, -1, 1},
           {R::Button, "Desktop", nullptr, -1, 0},
           {R::Heading, "Scenes"},
           {R::Button, "Follow the day", "Now: Winter Garden", -1, 1},
           {R::Button, "Northern Lights", nullptr, -1, 0},
           {R::Slider, "Snowfall", "48%", -1, -1, -1, std::pair(0.0, 1.0)},
           {R::CheckBox, "Let things happen",
            "Your pet, snowballs, snowmen, the snowplow, Santa, the cable car, and the Yeti appear naturally "
            "on "
            "their own.",
            0},
           {R::CheckBox, "Calm down while I’m working", nullptr, 1, -1, 1},
           {R::StaticText, "Waits until “Let things happen” is on."},
           {R::ComboBox, "Snow takes over when you’re away"},
           {R::StaticText, "After 3 min"},
           {R::Button, "Preview the snow cover"},
           {R::StaticText, "Drag a snowman gently to move it, or fling it to smash it apart."},
           {R::Button, "Customize visitors, outfits & desktop"}},
          {"Reset all settings", "Match scene", "Companion pet", "Installed version"});
}

TEST_F(Access, TheGeneralSection) {
    // 1512 × 982 at a scale of 2 gives the 3024 × 1964 pixels expected in the display's
    // description.
    displays.list = {{"eDP-1", "", "", "", CGRect(0, 0, 1512, 982), 2}};
    makeBridge();
    // The lights and the sound are switched off to see their dependents, "Sync lights to music"
    // and "Volume", reported as disabled.
    model->setWindowLights(false);
    model->setSound(false);
    check(section("General"),
          {{R::StaticText,
            "Falling snow and visitors stay behind windows while snow still settles on window tops."},
           {R::Slider, "Character size", "90%", -1, -1, -1, std::pair(0.7, 1.5)},
           {R::CheckBox, "Sync lights to music", "Turn on window string lights in Desktop first.", 0, -1, 1},
           {R::Slider, "Volume", nullptr, -1, -1, 1, std::pair(0.0, 1.0)},
           {R::CheckBox, "Built-in display", "3024 × 1964 pixels", 1},
           {R::Grouping, "Frame rate"},
           {R::RadioButton, "Eco", nullptr, 0},
           {R::RadioButton, "30 fps", nullptr, 1},
           {R::RadioButton, "60 fps", nullptr, 0},
           {R::Button, "Reset all settings"}},
          {"Clear snow", "Pause"});
}

TEST_F(Access, TheDesktopAndUpdatesSections) {
    makeBridge();
    check(section("Desktop"),
          {{R::Button, "Companion pet: Match scene", nullptr, -1, 1},
           {R::Button, "Companion pet: Off", nullptr, -1, 0},
           {R::Button, "Puppy", "Matches the scene"},
           {R::StaticText, "Snowballs gather as it snows. Two snowmen have friendly snowball fights."},
           {R::CheckBox, "Santa’s sleigh", "Glides across the sky and drops clickable presents.", 1},
           {R::StaticText, "Pausing keeps Kestrove’s wallpaper and icons. Quit to restore your originals."},
           {R::StaticText,
            "Folders with your own icons are never touched. The rest are restored when you quit."},
           {R::Button, "Reset all settings"}},
          {"Open Folder Properties", "Clear snow"});
    // Kept in a variable because the search for the version text below reads the same list.
    const std::vector<Node> updates = section("Updates");
    check(updates,
          {{R::StaticText, "Installed version"},
           {R::Button, "Check for updates"},
           {R::StaticText, "Kestrove will let you know when an update is available."},
           {R::CheckBox, "Check for updates automatically", nullptr, 1}},
          {"Download update"});
    // The version text is matched by a part of it, which a table row, comparing whole names,
    // cannot do.
    bool version = false;
    for (const Node& n : updates)
        version = version || (n.role == R::StaticText && n.name.contains("(Build "));
    EXPECT_TRUE(version) << dump(updates);
}

} // namespace
} // namespace kestrove::testing
