// Prints where a window takes input, as the bounding box of its input shape in root coordinates: "x y w h".
// The real-desktop tests use it to find a dock's plate inside its larger, transparent window.
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    const xcb_window_t w = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* at = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
    auto* r = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, w, XCB_SHAPE_SK_INPUT), nullptr);
    if (!at || !r) return 1;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r);
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -(1 << 20), y1 = -(1 << 20);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(r); ++i) {
        x0 = std::min(x0, int(rects[i].x));
        y0 = std::min(y0, int(rects[i].y));
        x1 = std::max(x1, rects[i].x + int(rects[i].width));
        y1 = std::max(y1, rects[i].y + int(rects[i].height));
    }
    if (x1 <= x0 || y1 <= y0) return 1;
    std::printf("%d %d %d %d\n", at->dst_x + x0, at->dst_y + y0, x1 - x0, y1 - y0);
    std::free(at);
    std::free(r);
    xcb_disconnect(c);
    return 0;
}
