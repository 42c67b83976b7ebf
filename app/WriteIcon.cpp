// Build tool: writes the program's picture as a square PNG icon for the desktop's icon theme.
// Usage: kelvaron_icon <file.png> <size>
#include <cstdio>
#include <cstdlib>

#include <cairomm/context.h>
#include <cairomm/surface.h>

#include "app/ImageLists.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <file.png> <size>\n", argv[0]);
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "%s: size must be 16 to 1024\n", argv[0]);
        return 2;
    }
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, size, size);
    DrawProgramPicture(Cairo::Context::create(surface), size, size);
    surface->write_to_png(argv[1]);
    return 0;
}
