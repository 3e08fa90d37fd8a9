#pragma once
// A scene picture over the desktop picture of each chosen display: one click-through panel per display,
// under every window and the desktop icons, showing the picture filling the display (cropped, never
// stretched) with a soft shade under a top panel. Pictures are decoded on a queue of their own; panels fade
// in and out, and a new picture cross-fades over the old one. Main thread only, except the decode.
#include <QImage>
#include <QSize>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/Geometry.h"

class QPainter;

namespace kestrove {

class Backdrop {
public:
    using Task = std::function<void()>;

    // A display to cover: its identifier, its full frame, and whether a panel runs along its top edge.
    struct Display {
        std::string id;
        CGRect frame;
        bool topPanel = false;
        friend bool operator==(const Display&, const Display&) = default;
    };

    // The shade under a top panel: a grey and its alpha at the top, halfway down and at the bottom.
    struct Shade {
        bool white = false;
        double top = 0, middle = 0, bottom = 0;
        friend bool operator==(const Shade&, const Shade&) = default;
    };
    static constexpr double shadeHeight = 92;
    static constexpr double fadeIn = 0.32, crossFade = 0.32, fadeOut = 0.24;

    // One display's panel, as the platform makes it.
    class Panel {
    public:
        virtual ~Panel() = default;
        // Takes the display's frame at once, without animation; the shade only with a top panel.
        virtual void setFrame(const CGRect& frame, bool topPanel) = 0;
        // Shows `image`; `fade` > 0 cross-fades from the picture shown.
        virtual void setPicture(std::shared_ptr<const QImage> image, double fade) = 0;
        virtual void setShade(const Shade& shade) = 0;
        virtual bool visible() const = 0;
        // Brings the panel up (at its own level) and fades its opacity from 0 to 1 over `seconds`.
        virtual void bringUp(double seconds) = 0;
        // Fades out over `seconds`, then hides; `closed` runs then (main thread).
        virtual void fadeAway(double seconds, Task closed) = 0;
        // Closes at once.
        virtual void closeNow() = 0;
        // Whether the panel still suits its display's desktop (checked at every arrangement).
        virtual bool fits(const Display&) const { return true; }
        // Whether the panel holds the picture it was given. One whose server shows its painting as it
        // stands may let go of the picture once shown, and says so through `letGo`; when a change must be
        // painted anew (a frame, a shade) it asks through `wanted` and is given the picture again. Both
        // are set by the backdrop and called on a later turn, never from within the backdrop's calls.
        virtual bool holdsPicture() const { return true; }
        Task letGo, wanted;
    };

    // A decoded picture; `reduced` when it is smaller than the file's.
    struct Decoded {
        QImage image;
        bool reduced = false;
    };

    struct Services {
        // Makes a display's panel; none when it cannot be shown there (then `blocked` tells whether the
        // desktop is the cause: one that draws its picture and icons together, with no setting we can use).
        std::function<std::unique_ptr<Panel>(const Display&)> makePanel; // none: nothing is ever shown
        std::function<bool(const Display&)> blocked;
        // Decodes picture `number` on the decoder queue, at the size that fills the largest of `displays`
        // (pixels) or whole when it is not larger; none when it is missing or undecodable.
        std::function<std::optional<Decoded>(int number, const std::vector<QSize>& displays)> decode;
        // Pixels per point of the displays (none: 1).
        std::function<double()> pixelRatio;
        std::function<void(Task)> decoder; // the serial decoder queue (none: at once)
        std::function<void(Task)> post;    // to the main thread (none: at once)
    };

    explicit Backdrop(Services services = {});
    ~Backdrop();
    Backdrop(const Backdrop&) = delete;
    Backdrop& operator=(const Backdrop&) = delete;

    // Shows picture `picture` on `screens`; none, or no screens, fades every panel out.
    void show(std::optional<int> picture, const std::vector<Display>& screens);
    // Closes every panel at once, those fading out too, and forgets the picture (quit).
    void close();
    // Colours one panel's shade for the menu text's tone.
    void tint(Panel& panel) const;
    static Shade shadeFor(bool darkMenuText);

    // A picture could not be decoded (main thread).
    std::function<void()> onFailure;
    // A display's desktop leaves no place for the picture (main thread).
    std::function<void()> onBlocked;

    bool darkMenuText() const { return darkMenuText_; }
    // Re-tints every panel when the value changes.
    void setDarkMenuText(bool dark);

    // The picture the panels show, when there is one.
    std::optional<int> shown() const { return picture_; }
    std::size_t panelCount() const { return panels_.size(); }

    // A panel's painting at `size` points: the picture filling it, cropped and centred, and the shade band
    // along the top when one is given.
    static void paint(QPainter& painter, const CGSize& size, const QImage& picture, const Shade* shade);
    // Where the picture goes so that it fills `size`, keeping its proportions (centred, overflowing).
    static CGRect fillRect(const CGSize& picture, const CGSize& size);

    // The scene picture `number` from the resources, decoded at the size that fills the largest of
    // `displays` (pixels), or whole when none is given or the picture is not larger; none when missing,
    // over 16384 px on a side or over Qt's allocation limit.
    static std::optional<Decoded> decodeResource(int number, const std::vector<QSize>& displays = {});

private:
    struct Request {
        int index = 0;
        std::vector<QSize> sizes; // the displays it is decoded for, in pixels
    };
    void arrange(bool changed);
    void dismiss(std::unique_ptr<Panel> panel);
    // Decodes `picture` for displays of `sizes` pixels on the decoder queue; `completed` takes it.
    void request(int picture, const std::vector<QSize>& sizes);
    void completed(const std::shared_ptr<Request>& request, std::optional<Decoded> image);
    // A panel let go of the picture: so does the backdrop once no panel holds it.
    void released();
    // A panel wants the picture again: given at once when it is held, else once decoded again.
    void want();
    std::vector<QSize> pixelSizes() const;

    Services services_;
    std::map<std::string, std::unique_ptr<Panel>> panels_;
    std::optional<int> picture_;
    std::shared_ptr<const QImage> image_;
    QSize size_;           // the picture's size as decoded
    bool reduced_ = false; // image_ is smaller than the file's picture
    bool letGo_ = false; // every panel let go of picture_, and so did the backdrop: decoded again when wanted
    std::vector<Display> arranged_; // the displays of the last arrangement with the picture
    std::shared_ptr<Request> loading_;
    std::vector<Display> screens_;
    bool darkMenuText_ = false;
    std::map<Panel*, std::unique_ptr<Panel>> fading_; // dismissed, until their fade ends
    std::shared_ptr<bool> alive_;
    // Open while the backdrop lives: a decode posts its result only through it, so never to a main loop
    // that may have ended after the backdrop went.
    struct Gate {
        std::mutex mutex;
        bool open = true;
    };
    std::shared_ptr<Gate> gate_;
};

} // namespace kestrove
