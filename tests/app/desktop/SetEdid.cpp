// Gives the X server's first RandR output an EDID, as a monitor would: maker "DEL", model NAME (at most
// 12 characters, ended by a line feed and padded with spaces as the standard has it). Xvfb's outputs have
// none of their own. Usage: kestrove_set_edid NAME
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2 || std::strlen(argv[1]) > 12) return 2;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* resources = xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr);
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 4, "EDID"), nullptr);
    if (!resources || resources->num_outputs < 1 || !atom) return 1;

    std::array<unsigned char, 128> edid{0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
    const unsigned maker = (('D' - '@') << 10) | (('E' - '@') << 5) | ('L' - '@');
    edid[8] = static_cast<unsigned char>(maker >> 8);
    edid[9] = static_cast<unsigned char>(maker & 0xff);
    edid[10] = 0x34; // product code
    edid[11] = 0x12;
    edid[18] = 1; // EDID 1.4
    edid[19] = 4;
    // Four display descriptors: the monitor's name, then three dummies.
    unsigned char* name = edid.data() + 54;
    name[3] = 0xfc;
    std::memset(name + 5, ' ', 13);
    const std::size_t length = std::strlen(argv[1]);
    std::memcpy(name + 5, argv[1], length);
    name[5 + length] = '\n';
    for (int k = 1; k < 4; ++k) edid[std::size_t(54 + 18 * k + 3)] = 0x10;
    unsigned sum = 0;
    for (std::size_t i = 0; i < 127; ++i) sum += edid[i];
    edid[127] = static_cast<unsigned char>((256 - sum % 256) % 256);

    const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(resources)[0];
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_randr_change_output_property_checked(c, output, atom->atom, XCB_ATOM_INTEGER, 8,
                                                    XCB_PROP_MODE_REPLACE, edid.size(), edid.data()));
    const int status = error ? 1 : 0;
    if (error) std::fprintf(stderr, "the server refused the EDID (error %d)\n", error->error_code);
    std::free(error);
    std::free(atom);
    std::free(resources);
    xcb_disconnect(c);
    return status;
}
