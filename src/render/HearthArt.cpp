/*
 * Builds a fern from straight lines in a frame of its own, with y along the stem, and paints it in
 * two calls: the stem, then the fronds and barbs together. The numbers taken from `random` follow
 * the order of the code, so adding or moving a draw changes this fern and whatever is drawn from
 * the same generator after it.
 */
#include "render/HearthArt.h"

#include <cmath>

namespace kestrove::HearthArt {

void fern(FrostBrush& brush, const FrostFrame& edge, CGFloat x, CGFloat length, CGFloat angle, Seeded& random,
          std::vector<FrostLine>& scratch) {
    // Three cells outside the edge, turned by the angle.
    const FrostFrame f = edge.then({x, -3}, angle);
    auto line = [&](CGPoint a, CGPoint b) { return FrostLine{f.apply(a), f.apply(b)}; };
    const CGFloat alpha = 0.52 + 0.43 * random.next();

    // The stem.
    const FrostLine stem = line({0, 0}, {0, length});
    brush.lines(std::span<const FrostLine>(&stem, 1), 1.75, alpha);

    // Pairs of fronds with their barbs, stroked together.
    scratch.clear();
    int n = int(length / 5);
    if (n < 5) n = 4;
    for (int i = 0; i < n; ++i) {
        // Fronds shorten towards the tip. With length 50, i at 5 of 10 and a draw of 0.5, o is
        // 0.39 x 0.5 x 50 = 9.75, so m is 2 and each side gets one barb, 4.6 along the frond.
        const CGFloat o = (0.24 + 0.3 * random.next()) * (1 - CGFloat(i) / n) * length;
        const int m = int(o / 4.6);
        // (0.866, 0.5) has a length of about one, so each frond is o long and rises 30 degrees
        // from square to the stem.
        for (CGFloat side : {-0.866, 0.866}) {
            const CGFloat base = CGFloat(i) / n * length + 2.8 * random.next() - 1.4;
            scratch.push_back(line({0, base}, {side * o, base + 0.5 * o}));
            for (int j = 1; j < m; ++j) {
                const CGFloat D = 4.6 * j;
                const CGFloat up = (0.13 + 0.37 * random.next()) * (o - D);
                scratch.push_back(line({side * D, base + 0.5 * D}, {side * D, base + 0.5 * D + up}));
            }
        }
    }
    brush.lines(scratch, 0.75 + 0.65 * random.next(), alpha);
}

} // namespace kestrove::HearthArt
