/*
 * Keeps one panel per display showing a chosen picture that is decoded in a job and handed back to
 * the main thread. show either rearranges the panels around the picture it has or calls request;
 * the job's result reaches completed, which stores it and has arrange create, keep or dismiss
 * panels. Dismissed panels move from panels_ to fading_ until their fade ends. Once no panel holds
 * the picture, released frees it too and sets letGo_, and want or a changed display has it decoded
 * again. Stale results are told apart by loading_, whose request the jobs hold only weakly.
 */
#include "decor/Backdrop.h"

#include "render/Resources.h"
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrove {
namespace {

// The scale at which a picture of `picture` pixels fills the largest of the displays (it is painted filling
// each, cropped); 0 for no display.
double fillScale(const std::vector<QSize>& displays, const QSize& picture) {
    // The larger ratio wins, so neither side falls short: a 3840 x 2400 picture on a 1920 x 1080
    // display gives max(0.5, 0.45) = 0.5. The picture's sides must not be zero.
    double scale = 0;
    for (const QSize& d : displays)
        scale = std::max({scale, double(d.width()) / picture.width(), double(d.height()) / picture.height()});
    return scale;
}

} // namespace

Backdrop::Backdrop(Services services)
    : services_(std::move(services)), alive_(std::make_shared<bool>(true)), gate_(std::make_shared<Gate>()) {}

Backdrop::~Backdrop() {
    close();
    std::lock_guard hold(gate_->mutex); // a decode posting now finishes first
    gate_->open = false;
}

void Backdrop::show(std::optional<int> picture, const std::vector<Display>& screens) {
    screens_ = screens;
    if (!picture || screens.empty()) {
        loading_.reset();
        picture_.reset();
        image_.reset();
        letGo_ = false;
        auto panels = std::move(panels_);
        panels_.clear();
        for (auto& [id, panel] : panels) dismiss(std::move(panel));
        return;
    }
    const std::vector<QSize> sizes = pixelSizes();
    // A picture decoded smaller than its file fills the displays it was decoded for; a larger display
    // decodes it again, at the new size, while the panels keep showing it.
    if (picture_ && *picture == *picture_ && (!reduced_ || fillScale(sizes, size_) <= 1.002)) {
        // With the right picture in hand a pending request is stale and dropped; after a let-go, a
        // pending decode of this same picture is the one the panels wait for and stays.
        if (!letGo_ || (loading_ && loading_->index != *picture)) loading_.reset();
        arrange(false);
        return;
    }
    // Skipped after a let-go, since arrange could then request the old picture again just before
    // the new one is asked for.
    if (!letGo_) arrange(false);
    // Keeps repeated calls from replacing a request that already fits, which would throw its
    // decode away and start over.
    if (loading_ && loading_->index == *picture && loading_->sizes == sizes) return;
    request(*picture, sizes);
}

void Backdrop::request(int picture, const std::vector<QSize>& sizes) {
    auto request = std::make_shared<Request>();
    request->index = picture;
    request->sizes = sizes;
    // Replacing loading_ drops the lasting reference to the previous request, so a queued job for
    // it finds its weak pointer expired and skips the decode.
    loading_ = request;

    // The decode touches nothing of the backdrop; its result is taken on the main thread, and only while
    // the backdrop lives (it is destroyed on the main thread) and still waits for this very request.
    std::weak_ptr<Request> weakRequest = request;
    std::weak_ptr<bool> alive = alive_;
    Backdrop* self = this;
    auto decode = services_.decode;
    auto post = services_.post;
    Task job = [weakRequest, alive, gate = gate_, self, decode, post, number = picture, sizes] {
        if (weakRequest.expired()) return;
        auto image = std::make_shared<std::optional<Decoded>>(decode ? decode(number, sizes) : std::nullopt);
        Task done = [weakRequest, alive, self, image] {
            // Must come before any use of self, which dangles once the backdrop is destroyed.
            if (alive.expired()) return;
            std::shared_ptr<Request> r = weakRequest.lock();
            if (!r) return;
            self->completed(r, std::move(*image));
        };
        if (!post) return done();
        // Held across the post so that the destructor, which takes the same mutex to close the
        // gate, waits for it; after that nothing is posted.
        std::lock_guard hold(gate->mutex);
        if (gate->open) post(std::move(done));
    };
    if (services_.decoder)
        services_.decoder(std::move(job));
    else
        job();
}

void Backdrop::completed(const std::shared_ptr<Request>& request, std::optional<Decoded> image) {
    if (loading_ != request) return;
    loading_.reset();
    // A failure leaves picture_, the panels and letGo_ as they were, so the old picture stays up
    // and a later show or want can ask again.
    if (!image || image->image.isNull()) {
        if (onFailure) onFailure();
        return;
    }
    // Decoded again for panels that let go of it: given as it stands, without a cross-fade.
    const bool again = letGo_ && picture_ == request->index;
    picture_ = request->index;
    image_ = std::make_shared<const QImage>(std::move(image->image));
    size_ = image_->size();
    reduced_ = image->reduced;
    letGo_ = false;
    // A new picture, or a larger decode of the held one, cross-fades on the panels that stay.
    // After a let-go arrange only fits the panels, and the loop below hands the image to each
    // without a fade.
    arrange(!again);
    if (again)
        for (auto& [id, panel] : panels_)
            if (panel) panel->setPicture(image_, 0);
}

void Backdrop::released() {
    if (!image_ || panels_.empty()) return;
    // One panel still holding the picture is enough to keep it: the pixels are shared, so dropping
    // image_ earlier would free nothing.
    for (const auto& [id, panel] : panels_)
        if (!panel || panel->holdsPicture()) return;
    image_.reset();
    letGo_ = true;
}

void Backdrop::want() {
    if (!picture_) return;
    if (image_) {
        for (auto& [id, panel] : panels_)
            if (panel && !panel->holdsPicture()) panel->setPicture(image_, 0);
        return;
    }
    // With a decode already pending nothing is asked for, as completed will supply the panels.
    if (letGo_ && !loading_) request(*picture_, pixelSizes());
}

std::vector<QSize> Backdrop::pixelSizes() const {
    double ratio = services_.pixelRatio ? services_.pixelRatio() : 1;
    if (!std::isfinite(ratio) || ratio < 1) ratio = 1;
    std::vector<QSize> sizes;
    for (const Display& d : screens_) {
        const double w = std::clamp(d.frame.size.width * ratio, 1.0, 65536.0),
                     h = std::clamp(d.frame.size.height * ratio, 1.0, 65536.0);
        // Rounded up so that the decode never falls short of a display with fractional pixels:
        // 1463 x 823 points at a ratio of 1.75 are 2560.25 x 1440.25, hence 2561 x 1441.
        sizes.emplace_back(int(std::ceil(w)), int(std::ceil(h)));
    }
    return sizes;
}

void Backdrop::arrange(bool changed) {
    if (!image_) {
        // Let go of: the panels stand as they are shown unless a display changed.
        if (!letGo_ || loading_) return;
        bool same = screens_ == arranged_;
        for (const Display& d : screens_) {
            auto it = panels_.find(d.id);
            // A display without a panel counts as unchanged here; otherwise one that can never
            // have a panel would cause a decode at each call.
            same = same && (it == panels_.end() || it->second->fits(d));
        }
        if (!same) request(*picture_, pixelSizes());
        return;
    }
    arranged_ = screens_;
    // Panels to keep are moved from panels_ to next, so what remains in panels_ after the loop
    // belongs to displays that are gone.
    std::map<std::string, std::unique_ptr<Panel>> next;
    for (const Display& d : screens_) {
        if (next.count(d.id)) continue; // one panel per identifier
        auto old = panels_.find(d.id);
        if (old != panels_.end() && !old->second->fits(d)) {
            dismiss(std::move(old->second));
            panels_.erase(old);
            old = panels_.end();
        }
        if (old != panels_.end()) {
            std::unique_ptr<Panel> panel = std::move(old->second);
            panels_.erase(old);
            panel->setFrame(d.frame, d.topPanel);
            if (!panel->visible()) panel->bringUp(0);
            if (changed) panel->setPicture(image_, crossFade);
            next.emplace(d.id, std::move(panel));
            continue;
        }
        if (!services_.makePanel) continue;
        std::unique_ptr<Panel> panel = services_.makePanel(d);
        if (!panel) {
            if (services_.blocked && services_.blocked(d) && onBlocked) onBlocked();
            continue;
        }
        std::weak_ptr<bool> alive = alive_;
        panel->letGo = [this, alive] {
            if (!alive.expired()) released();
        };
        panel->wanted = [this, alive] {
            if (!alive.expired()) want();
        };
        // Frame, picture and shade are set before bringUp, so that the fade-in starts from a
        // finished painting.
        panel->setFrame(d.frame, d.topPanel);
        panel->setPicture(image_, 0);
        tint(*panel);
        panel->bringUp(fadeIn);
        next.emplace(d.id, std::move(panel));
    }
    auto gone = std::move(panels_);
    panels_ = std::move(next);
    for (auto& [id, panel] : gone) dismiss(std::move(panel));
}

void Backdrop::dismiss(std::unique_ptr<Panel> panel) {
    if (!panel) return;
    Panel* p = panel.get();
    // fading_ takes ownership before the fade starts: the panel has to outlive its animation, and
    // the callback looks it up there by pointer. After close the map is empty, and a late callback
    // does nothing.
    fading_.emplace(p, std::move(panel));
    std::weak_ptr<bool> alive = alive_;
    p->fadeAway(fadeOut, [this, alive, p] {
        if (alive.expired()) return;
        auto it = fading_.find(p);
        if (it == fading_.end()) return;
        std::unique_ptr<Panel> done = std::move(it->second);
        fading_.erase(it);
        done->closeNow();
    });
}

void Backdrop::close() {
    loading_.reset();
    picture_.reset();
    image_.reset();
    letGo_ = false;
    screens_.clear();
    auto panels = std::move(panels_);
    panels_.clear();
    auto fading = std::move(fading_);
    fading_.clear();
    for (auto& [id, panel] : panels) panel->closeNow();
    for (auto& [p, panel] : fading) panel->closeNow();
}

Backdrop::Shade Backdrop::shadeFor(bool darkMenuText) {
    // Dark text gets a white shade with alphas 0.62, 0.341 and 0 from top to bottom; light text a
    // black one with 0.46, 0.253 and 0.
    const double a = darkMenuText ? 0.62 : 0.46;
    return Shade{darkMenuText, a, 0.55 * a, 0};
}

void Backdrop::tint(Panel& panel) const {
    panel.setShade(shadeFor(darkMenuText_));
}

void Backdrop::setDarkMenuText(bool dark) {
    if (dark == darkMenuText_) return;
    darkMenuText_ = dark;
    for (auto& [id, panel] : panels_) tint(*panel);
}

CGRect Backdrop::fillRect(const CGSize& picture, const CGSize& size) {
    if (picture.width <= 0 || picture.height <= 0) return CGRect{{0, 0}, size};
    // A 1600 x 1200 picture on 1920 x 1080 scales by max(1.2, 0.9) = 1.2 to 1920 x 1440 and starts
    // at y = -180, losing 180 at the top and at the bottom.
    const double scale = std::max(size.width / picture.width, size.height / picture.height);
    const CGSize scaled{picture.width * scale, picture.height * scale};
    return CGRect{{(size.width - scaled.width) / 2, (size.height - scaled.height) / 2}, scaled};
}

void Backdrop::paint(QPainter& painter, const CGSize& size, const QImage& picture, const Shade* shade) {
    painter.save();
    // The picture's rectangle usually overflows the panel, so the clip has to be set before it is
    // drawn.
    painter.setClipRect(QRectF(0, 0, size.width, size.height));
    painter.fillRect(QRectF(0, 0, size.width, size.height), Qt::black);
    if (!picture.isNull()) {
        const CGRect r = fillRect({double(picture.width()), double(picture.height())}, size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height), picture);
    }
    if (shade) {
        const int grey = shade->white ? 255 : 0;
        QLinearGradient band(0, 0, 0, shadeHeight);
        band.setColorAt(0, QColor(grey, grey, grey, qRound(shade->top * 255)));
        band.setColorAt(0.5, QColor(grey, grey, grey, qRound(shade->middle * 255)));
        band.setColorAt(1, QColor(grey, grey, grey, qRound(shade->bottom * 255)));
        // The gradient spans the full shadeHeight even on a lower panel, which then cuts it off
        // rather than squeezing it.
        painter.fillRect(QRectF(0, 0, size.width, std::min(shadeHeight, size.height)), band);
    }
    painter.restore();
}

std::optional<Backdrop::Decoded> Backdrop::decodeResource(int number, const std::vector<QSize>& displays) {
    std::optional<std::string> file = resourceFile("winter-" + std::to_string(number), "jpg");
    if (!file) return std::nullopt;
    QImageReader reader(QString::fromStdString(*file), "jpeg");
    const QSize size = reader.size();
    // The size comes from the file's header, so an oversized picture is turned down before its
    // pixels are decoded.
    if (!size.isValid() || size.isEmpty() || size.width() > 16384 || size.height() > 16384)
        return std::nullopt;
    const double scale = fillScale(displays, size);
    Decoded out;
    if (scale > 0 && scale < 1) {
        const QSize scaled(std::max(1, int(std::ceil(size.width() * scale))),
                           std::max(1, int(std::ceil(size.height() * scale))));
        // Reduced only when both sides shrink: 3840 x 2400 for a 1920 x 1080 display is read at
        // 1920 x 1200. If rounding up leaves a side at full length, the whole picture is read and
        // reduced stays false.
        if (scaled.width() < size.width() && scaled.height() < size.height()) {
            reader.setScaledSize(scaled);
            out.reduced = true;
        }
    }
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    out.image = image.convertToFormat(QImage::Format_RGB32);
    return out;
}

} // namespace kestrove
