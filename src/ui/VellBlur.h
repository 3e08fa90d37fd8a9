#pragma once
// The kit's one blur: Gaussian with σ = radius ÷ 2, on premultiplied pictures.
#include <QImage>

namespace kestrove {

// `image` blurred, grown by `margin` pixels on every side so nothing is cut (margin −1: 3σ).
QImage vellBlur(const QImage& image, double radius, int margin = -1);
// How far a blur of `radius` reaches beyond the picture.
int vellBlurReach(double radius);
// `mask`'s alpha filled with `colour` (premultiplied), the same size.
QImage vellTinted(const QImage& mask, const QColor& colour);

} // namespace kestrove
