/*
 * Draws icons with cairo and turns them into pixbufs. The small drawings are functions on a 16 ×
 * 16 grid; Render scales the grid to the wanted size, and RenderRect supplies the surface and
 * converts its pixels. The list makers call Render once per picture, and the order of their calls
 * fixes the index under which a picture is found later. The large program picture has its own grid
 * and can be drawn on a caller's context or into a pixbuf. The helpers share the context's state:
 * colour, line width and current path carry over from one to the next.
 */
#include "app/ImageLists.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <cairomm/context.h>
#include <cairomm/surface.h>

namespace {

using Ctx = Cairo::RefPtr<Cairo::Context>;

struct Rgb {
    double r, g, b;
};

constexpr Rgb kOutline{0.20, 0.20, 0.20};
constexpr Rgb kWhite{1.0, 1.0, 1.0};
constexpr Rgb kRed{0.80, 0.10, 0.10};
constexpr Rgb kGreen{0.15, 0.60, 0.15};
constexpr Rgb kBlue{0.15, 0.35, 0.80};
constexpr Rgb kFolder{0.98, 0.80, 0.25};
constexpr Rgb kFolderDark{0.80, 0.60, 0.10};

void Set(const Ctx& cr, Rgb c, double alpha = 1.0)
{
    cr->set_source_rgba(c.r, c.g, c.b, alpha);
}

// Filling keeps the path so that the same outline can be stroked over it; the stroke then clears
// the path, and the next shape starts empty. The line colour and width stay set on the context
// afterwards.
void FillStroke(const Ctx& cr, Rgb fill, Rgb line = kOutline, double width = 1.0)
{
    Set(cr, fill);
    cr->fill_preserve();
    Set(cr, line);
    cr->set_line_width(width);
    cr->stroke();
}

// A picture drawn by draw on a width × height surface.
Glib::RefPtr<Gdk::Pixbuf> RenderRect(int width, int height, const std::function<void(const Ctx&)>& draw)
{
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
    {
        // The block ends the context's life before the pixels are read.
        Ctx cr = Cairo::Context::create(surface);
        draw(cr);
    }
    // Cairo may hold drawing back; the surface must be flushed before its memory is read directly.
    surface->flush();

    // Cairo keeps premultiplied native-endian ARGB; pixbufs want straight RGBA bytes.
    auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, width, height);
    const unsigned char* src = surface->get_data();
    const int srcStride = surface->get_stride();
    guint8* dst = pixbuf->get_pixels();
    const int dstStride = pixbuf->get_rowstride();
    for (int y = 0; y < height; ++y) {
        // Rows are found by each side's own stride, in bytes, since either may pad its rows beyond
        // 4 × width.
        const auto* s = reinterpret_cast<const uint32_t*>(src + y * srcStride);
        guint8* d = dst + y * dstStride;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = s[x];
            // Alpha is the top byte of the 32-bit value, so shifting the whole word works on
            // either byte order, where picking single bytes would not.
            const unsigned a = p >> 24;
            // Undoes the premultiplication with rounding: colour 64 at alpha 128 gives (64 × 255 +
            // 64) / 128 = 128. Since a premultiplied colour is at most its alpha, the result stays
            // within 255. Alpha 0 yields 0 and avoids the division by zero.
            auto un = [a](unsigned c) { return a ? static_cast<guint8>((c * 255 + a / 2) / a) : 0; };
            d[4 * x + 0] = un((p >> 16) & 0xFF);
            d[4 * x + 1] = un((p >> 8) & 0xFF);
            d[4 * x + 2] = un(p & 0xFF);
            d[4 * x + 3] = static_cast<guint8>(a);
        }
    }
    return pixbuf;
}

// Pictures are drawn on a 16 × 16 grid and scaled to the list's size.
Glib::RefPtr<Gdk::Pixbuf> Render(int size, const std::function<void(const Ctx&)>& draw)
{
    return RenderRect(size, size, [&](const Ctx& cr) {
        // The scale covers line widths too: at 24 pixels the factor is 1.5 and a line of width 1
        // becomes 1.5 pixels wide.
        cr->scale(size / 16.0, size / 16.0);
        cr->set_line_join(Cairo::LINE_JOIN_ROUND);
        cr->set_line_cap(Cairo::LINE_CAP_ROUND);
        draw(cr);
    });
}

// A sheet with its upper right corner cut off by 4 units, then the folded flap as two open lines.
// Width and height must be larger than the fold.
void Page(const Ctx& cr, double x, double y, double w, double h)
{
    const double fold = 4;
    cr->move_to(x, y);
    cr->line_to(x + w - fold, y);
    cr->line_to(x + w, y + fold);
    cr->line_to(x + w, y + h);
    cr->line_to(x, y + h);
    cr->close_path();
    FillStroke(cr, kWhite);
    cr->move_to(x + w - fold, y);
    cr->line_to(x + w - fold, y + fold);
    cr->line_to(x + w, y + fold);
    Set(cr, kOutline);
    cr->set_line_width(1);
    cr->stroke();
}

// Painted from back to front, each part covering the one before. In the open folder the sheet
// spans 6.5 to 11.5 in height, but the front begins at 8, so just its upper strip stays visible.
void Folder(const Ctx& cr, bool open)
{
    // back with its tab
    cr->move_to(1.5, 3.5);
    cr->line_to(6, 3.5);
    cr->line_to(7.5, 5);
    cr->line_to(14.5, 5);
    cr->line_to(14.5, 13.5);
    cr->line_to(1.5, 13.5);
    cr->close_path();
    FillStroke(cr, kFolderDark, {0.45, 0.32, 0.05});
    if (open) {
        // a page sticking out and the front leaning forward
        cr->rectangle(3.5, 6.5, 9, 5);
        FillStroke(cr, kWhite, {0.6, 0.6, 0.6});
        cr->move_to(0.5, 8);
        cr->line_to(12.5, 8);
        cr->line_to(15.5, 8);
        cr->line_to(13.5, 13.5);
        cr->line_to(1.5, 13.5);
        cr->close_path();
        FillStroke(cr, kFolder, {0.45, 0.32, 0.05});
    } else {
        cr->rectangle(1.5, 6.5, 13, 7);
        FillStroke(cr, kFolder, {0.45, 0.32, 0.05});
    }
}

// Here r is half the side of the square that the arms span. The round caps add half the line
// width: r 5 with width 3 reaches 6.5 from the centre.
void Cross(const Ctx& cr, double cx, double cy, double r, Rgb colour, double width)
{
    Set(cr, colour);
    cr->set_line_width(width);
    cr->move_to(cx - r, cy - r);
    cr->line_to(cx + r, cy + r);
    cr->move_to(cx + r, cy - r);
    cr->line_to(cx - r, cy + r);
    cr->stroke();
}

// The path must be empty on entry, or cairo would join its current point to the arc with a line.
// With radius 6.8 and the line of width 1 a disc reaches 7.3 from its centre, which fits the grid
// around (8, 8).
void Disc(const Ctx& cr, double cx, double cy, double r, Rgb fill, Rgb line)
{
    cr->arc(cx, cy, r, 0, 2 * M_PI);
    FillStroke(cr, fill, line);
}

// A diskette: body, metal shutter at the top, label at the bottom.
void Disk(const Ctx& cr, Rgb body, Rgb dark, Rgb label)
{
    // Corners lie on half units so that, at 16 pixels, a line of width 1 centred on 1.5 covers
    // exactly the pixel from 1 to 2 instead of blurring over two.
    cr->move_to(1.5, 1.5);
    cr->line_to(12.5, 1.5);
    cr->line_to(14.5, 3.5);
    cr->line_to(14.5, 14.5);
    cr->line_to(1.5, 14.5);
    cr->close_path();
    FillStroke(cr, body, dark);
    cr->rectangle(4.5, 1.5, 6, 4);
    FillStroke(cr, {0.85, 0.85, 0.88}, dark);
    cr->rectangle(8, 2.5, 1.5, 2);
    Set(cr, dark);
    cr->fill();
    cr->rectangle(3.5, 8.5, 9, 6);
    FillStroke(cr, label, dark);
    Set(cr, {0.6, 0.6, 0.6});
    cr->set_line_width(0.8);
    cr->move_to(5, 10.5);
    cr->line_to(11, 10.5);
    cr->move_to(5, 12.5);
    cr->line_to(11, 12.5);
    cr->stroke();
}

// The mark of a symbolic link: a curved arrow on a white square in the lower left corner.
void LinkEmblem(const Ctx& cr)
{
    cr->rectangle(0.5, 7.5, 8, 8);
    FillStroke(cr, kWhite, kOutline);
    Set(cr, kOutline);
    cr->set_line_width(1.3);
    cr->move_to(2.5, 14);
    cr->curve_to(2.5, 11, 3.5, 10.5, 6, 10.5);
    cr->stroke();
    cr->move_to(7.5, 10.5);
    cr->line_to(5, 8.5);
    cr->line_to(5, 12.5);
    cr->close_path();
    cr->fill();
}

// Both directions share one set of numbers, mirrored about x = 8 by the sign d. To the right the
// chevrons start at 5 and 9 with tips at 8 and 12; to the left they start at 11 and 7 with tips at
// 8 and 4.
void DoubleArrow(const Ctx& cr, bool right)
{
    Disc(cr, 8, 8, 6.8, kGreen, {0.05, 0.35, 0.05});
    Set(cr, kWhite);
    cr->set_line_width(1.8);
    const double d = right ? 1 : -1;
    for (double x0 : {-3.0, 1.0}) {
        cr->move_to(8 + d * x0, 4.5);
        cr->line_to(8 + d * (x0 + 3), 8);
        cr->line_to(8 + d * x0, 11.5);
    }
    cr->stroke();
}

// Fills a small triangle in the colour already set on the context. At angle 0 it points right;
// growing angles turn it clockwise, because y runs downwards. The restore takes back the shift and
// the turn for whatever is drawn next.
void Arrowhead(const Ctx& cr, double x, double y, double angle)
{
    cr->save();
    cr->translate(x, y);
    cr->rotate(angle);
    cr->move_to(2.5, 0);
    cr->line_to(-1.5, -2.5);
    cr->line_to(-1.5, 2.5);
    cr->close_path();
    cr->fill();
    cr->restore();
}

// The position in this table is the ScaledImage value, so an entry moved here must move in the
// enum too. A missing entry would still compile and leave an empty function at the end, which
// throws when it is called.
const std::function<void(const Ctx&)> kScaled[ScaledImageCount] = {
    // 0 power symbol
    [](const Ctx& cr) {
        Set(cr, kRed);
        cr->set_line_width(2);
        // Angles run clockwise from the right, so -π/2 is the top. Leaving out 0.65 on both sides
        // opens a gap of 1.3 radians there for the upright bar.
        cr->arc(8, 8.5, 5.5, -M_PI / 2 + 0.65, 3 * M_PI / 2 - 0.65);
        cr->stroke();
        cr->move_to(8, 1.5);
        cr->line_to(8, 8);
        cr->stroke();
    },
    // 1 information sign
    [](const Ctx& cr) {
        Disc(cr, 8, 8, 6.8, kBlue, {0.05, 0.15, 0.45});
        Set(cr, kWhite);
        cr->arc(8, 4.8, 1.2, 0, 2 * M_PI);
        cr->fill();
        cr->rectangle(6.9, 6.8, 2.2, 5.5);
        cr->fill();
    },
    // 2 pencil
    [](const Ctx& cr) {
        cr->save();
        cr->translate(8, 8);
        // The pencil is laid out flat around the origin with its tip at (-7.5, 0); the turn by 45
        // degrees brings the tip to about (2.7, 13.3), the lower left.
        cr->rotate(-M_PI / 4);
        cr->rectangle(-4, -2, 8, 4);
        FillStroke(cr, {0.95, 0.75, 0.15});
        cr->rectangle(4, -2, 2.5, 4);
        FillStroke(cr, {0.95, 0.55, 0.60});
        cr->move_to(-4, -2);
        cr->line_to(-7.5, 0);
        cr->line_to(-4, 2);
        cr->close_path();
        FillStroke(cr, {0.95, 0.85, 0.65});
        cr->move_to(-7.5, 0);
        cr->line_to(-6.3, -0.7);
        cr->line_to(-6.3, 0.7);
        cr->close_path();
        Set(cr, kOutline);
        cr->fill();
        cr->restore();
    },
    // 3 two circling arrows
    [](const Ctx& cr) {
        Set(cr, kGreen);
        cr->set_line_width(2);
        // Two arcs of 0.75 π, the second half a turn after the first, leave gaps of 0.25 π for the
        // arrowheads.
        cr->arc(8, 8, 5, M_PI * 1.05, M_PI * 1.8);
        cr->stroke();
        cr->arc(8, 8, 5, M_PI * 0.05, M_PI * 0.8);
        cr->stroke();
        // Each head sits where its arc ends; the added π/2 turns it from the radius to the
        // direction in which the arc runs.
        Arrowhead(cr, 8 + 5 * std::cos(M_PI * 1.8), 8 + 5 * std::sin(M_PI * 1.8), M_PI * 1.8 + M_PI / 2);
        Arrowhead(cr, 8 + 5 * std::cos(M_PI * 0.8), 8 + 5 * std::sin(M_PI * 0.8), M_PI * 0.8 + M_PI / 2);
    },
    // 4 magnifying glass
    [](const Ctx& cr) {
        // The handle comes first, so the lens and its rim cover the handle's inner end.
        Set(cr, {0.35, 0.25, 0.15});
        cr->set_line_width(3);
        cr->move_to(10, 10);
        cr->line_to(14.5, 14.5);
        cr->stroke();
        cr->arc(6.5, 6.5, 4.5, 0, 2 * M_PI);
        Set(cr, {0.75, 0.88, 1.0});
        cr->fill_preserve();
        Set(cr, kOutline);
        cr->set_line_width(1.6);
        cr->stroke();
    },
    // 5 double arrow to the right in a circle
    [](const Ctx& cr) { DoubleArrow(cr, true); },
    // 6 double arrow to the left in a circle
    [](const Ctx& cr) { DoubleArrow(cr, false); },
    // 7 page with a plus
    [](const Ctx& cr) {
        Page(cr, 2.5, 1.5, 10, 13);
        Set(cr, kGreen);
        cr->set_line_width(2.4);
        cr->move_to(11.5, 7.5);
        cr->line_to(11.5, 14.5);
        cr->move_to(8, 11);
        cr->line_to(15, 11);
        cr->stroke();
    },
    // 8 red cross
    [](const Ctx& cr) { Cross(cr, 8, 8, 5, kRed, 3); },
    // 9 floppy disk
    [](const Ctx& cr) { Disk(cr, {0.25, 0.30, 0.45}, {0.10, 0.12, 0.20}, kWhite); },
    // 10 red circle with a cross
    [](const Ctx& cr) {
        Disc(cr, 8, 8, 6.8, kRed, {0.45, 0.05, 0.05});
        Cross(cr, 8, 8, 3, kWhite, 2);
    },
    // 11 green circle with a tick
    [](const Ctx& cr) {
        Disc(cr, 8, 8, 6.8, kGreen, {0.05, 0.35, 0.05});
        Set(cr, kWhite);
        cr->set_line_width(2);
        cr->move_to(4.8, 8.2);
        cr->line_to(7.2, 10.8);
        cr->line_to(11.5, 5.2);
        cr->stroke();
    },
    // 12 open folder
    [](const Ctx& cr) { Folder(cr, true); },
    // 13 closed folder
    [](const Ctx& cr) { Folder(cr, false); },
    // 14 folder with a cross
    [](const Ctx& cr) {
        Folder(cr, false);
        Cross(cr, 11, 11, 3, kRed, 2.2);
    },
    // 15 two pages
    [](const Ctx& cr) {
        // The second page is drawn later and overlaps the lower right of the first.
        Page(cr, 1.5, 0.5, 9, 11);
        Page(cr, 5.5, 4.5, 9, 11);
    },
    // 16 page with a cross
    [](const Ctx& cr) {
        Page(cr, 2.5, 1.5, 10, 13);
        Cross(cr, 11, 11, 3, kRed, 2.2);
    },
};

} // namespace

Glib::RefPtr<Gdk::Pixbuf> ImageList::Get(int index) const
{
    if (index < 0 || index >= Count())
        return Glib::RefPtr<Gdk::Pixbuf>();
    return images_[static_cast<std::size_t>(index)];
}

int ScaledImageSize(double dpi)
{
    // The variant nearest to 16 pixels scaled to the screen.
    const double wanted = 16.0 * (dpi > 0 ? dpi : 96.0) / 96.0;
    // The limits are the midpoints between the sizes, and a tie goes to the larger: 120 dpi wants
    // exactly 20 and gets 24, 168 dpi wants 28 and gets 32. A dpi of 0 or less counts as 96.
    if (wanted < 20)
        return 16;
    if (wanted < 28)
        return 24;
    return 32;
}

// Keeps the table's order, so a ScaledImage value is a valid index into the result. Pictures are
// drawn anew at the size asked for rather than enlarged from a smaller bitmap.
ImageList MakeScaledImages(int size)
{
    ImageList list(size);
    for (const auto& draw : kScaled)
        list.Add(Render(size, draw));
    return list;
}

// The order of the Add calls is the contract with the code that indexes the list: folders at 0 and
// 1, diskettes at 2 to 5, those with a link's arrow at 6 to 8. Grey has no link variant. A picture
// added here changes TreeIconCount as well.
ImageList MakeTreeIcons(int size)
{
    struct Colours {
        Rgb body, dark;
    };
    const Colours green{{0.20, 0.70, 0.20}, {0.05, 0.30, 0.05}};
    const Colours red{{0.85, 0.15, 0.15}, {0.40, 0.05, 0.05}};
    const Colours blue{{0.20, 0.40, 0.90}, {0.05, 0.12, 0.40}};
    const Colours grey{{0.72, 0.72, 0.72}, {0.40, 0.40, 0.40}};
    ImageList list(size);
    list.Add(Render(size, [](const Ctx& cr) { Folder(cr, false); }));
    list.Add(Render(size, [](const Ctx& cr) { Folder(cr, true); }));
    for (const Colours& c : {green, red, blue, grey})
        list.Add(Render(size, [&](const Ctx& cr) { Disk(cr, c.body, c.dark, kWhite); }));
    // Capturing c by reference is sound because Render runs the drawing before it returns. The
    // emblem goes on last, over the diskette's corner.
    for (const Colours& c : {green, red, blue})
        list.Add(Render(size, [&](const Ctx& cr) {
            Disk(cr, c.body, c.dark, kWhite);
            LinkEmblem(cr);
        }));
    return list;
}

// The smaller of the two ratios decides: 64 × 64 gives min(0.5, 0.55) = 0.5, a picture of 64 × 58
// with 3 pixels free above and below. Width and height must be above 0, as cairo rejects a scale
// of 0.
void DrawProgramPicture(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height)
{
    // Drawn on the 128 × 116 grid of the information dialog, scaled to fit and centred.
    const double scale = std::min(width / double(ProgramPictureWidth), height / double(ProgramPictureHeight));
    // The context may be the caller's; the matching restore gives back its matrix, colour and line
    // settings.
    cr->save();
    cr->translate((width - ProgramPictureWidth * scale) / 2, (height - ProgramPictureHeight * scale) / 2);
    cr->scale(scale, scale);
    cr->set_line_join(Cairo::LINE_JOIN_ROUND);
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    const Rgb edge{0.45, 0.32, 0.05};

    // The folder: its back with the tab, a sheet of paper, the front.
    cr->move_to(6, 34);
    cr->line_to(42, 34);
    cr->line_to(52, 44);
    cr->line_to(114, 44);
    cr->line_to(114, 110);
    cr->line_to(6, 110);
    cr->close_path();
    FillStroke(cr, kFolderDark, edge, 3);
    cr->rectangle(16, 50, 90, 40);
    FillStroke(cr, kWhite, {0.6, 0.6, 0.6}, 2);
    cr->move_to(6, 62);
    cr->line_to(114, 62);
    cr->line_to(114, 110);
    cr->line_to(6, 110);
    cr->close_path();
    FillStroke(cr, kFolder, edge, 3);

    // The magnifying glass above it, tilted, its handle down to the right.
    const double cx = 62, cy = 40, r = 26;
    Set(cr, {0.35, 0.25, 0.15});
    cr->set_line_width(11);
    // 0.72 is just over the cosine of 45 degrees, so the handle starts at the rim, near (81, 59),
    // and runs diagonally to (107.5, 85.5).
    cr->move_to(cx + r * 0.72, cy + r * 0.72);
    cr->line_to(cx + r * 1.75, cy + r * 1.75);
    cr->stroke();
    Set(cr, {0.10, 0.08, 0.05});
    cr->set_line_width(2);
    cr->move_to(cx + r * 0.72, cy + r * 0.72);
    cr->line_to(cx + r * 1.75, cy + r * 1.75);
    cr->stroke();
    cr->arc(cx, cy, r, 0, 2 * M_PI);
    // The partly transparent fill lets the folder show through the lens; the rim is stroked on the
    // same path afterwards.
    Set(cr, {0.75, 0.88, 1.0}, 0.55);
    cr->fill_preserve();
    Set(cr, {0.30, 0.30, 0.32});
    cr->set_line_width(7);
    cr->stroke();
    // a gleam on the glass
    Set(cr, kWhite, 0.8);
    cr->set_line_width(4);
    // These angles run from the left to just before the top, which puts the gleam in the upper
    // left, inside the rim.
    cr->arc(cx, cy, r * 0.65, M_PI * 1.05, M_PI * 1.45);
    cr->stroke();
    cr->restore();
}

// Where the proportions differ from the picture's, the margins stay transparent.
Glib::RefPtr<Gdk::Pixbuf> MakeProgramPicture(int width, int height)
{
    return RenderRect(width, height, [&](const Ctx& cr) { DrawProgramPicture(cr, width, height); });
}
