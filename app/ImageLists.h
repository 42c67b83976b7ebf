// The window's two picture lists, drawn in code so they look the same on every theme and
// scale cleanly to the screen's pixel density.
#pragma once
#include <vector>

#include <cairomm/context.h>
#include <cairomm/refptr.h>
#include <gdkmm/pixbuf.h>
#include <glibmm/refptr.h>

class ImageList {
public:
    ImageList() = default;
    explicit ImageList(int size) : size_(size) {}

    int Count() const { return static_cast<int>(images_.size()); }
    // Width and height of every picture in pixels.
    int Size() const { return size_; }
    // The picture at index; an empty pointer for an index out of range.
    Glib::RefPtr<Gdk::Pixbuf> Get(int index) const;
    void Add(const Glib::RefPtr<Gdk::Pixbuf>& image) { images_.push_back(image); }

private:
    int size_ = 16;
    std::vector<Glib::RefPtr<Gdk::Pixbuf>> images_;
};

// Positions in the command pictures (iml_scaled).
enum ScaledImage : int {
    siPower = 0,       // power symbol
    siInfo = 1,        // information sign
    siPencil = 2,      // pencil
    siRefresh = 3,     // two circling arrows
    siFind = 4,        // magnifying glass
    siCopyRight = 5,   // double arrow to the right in a circle
    siCopyLeft = 6,    // double arrow to the left in a circle
    siNewPage = 7,     // page with a plus
    siCross = 8,       // red cross
    siDisk = 9,        // floppy disk
    siCancel = 10,     // red circle with a cross
    siOk = 11,         // green circle with a tick
    siFolderOpen = 12, // open folder
    siFolderClosed = 13,
    siFolderDelete = 14, // folder with a cross
    siPages = 15,        // two pages
    siPageDelete = 16,   // page with a cross
    ScaledImageCount = 17
};

// The tree row pictures follow the image indexes of the entries (compare/DirDatColl.h):
// closed folder, open folder, green, red, blue and grey diskette, then the green, red and
// blue diskette with a link's arrow.
inline constexpr int TreeIconCount = 9;

// The size nearest to 16 pixels at 96 pixels per inch scaled to the screen: 16, 24 or 32.
int ScaledImageSize(double dpi);
// The command pictures at size × size pixels (16, 24 or 32).
ImageList MakeScaledImages(int size);
// The tree row pictures, size × size (16 at 96 pixels per inch, ScaledImageSize beyond).
ImageList MakeTreeIcons(int size = 16);

// The program's picture, a yellow folder under a magnifying glass: the information dialog
// shows it, the windows and the desktop's menu use it as the program's icon.
inline constexpr int ProgramPictureWidth = 128;
inline constexpr int ProgramPictureHeight = 116;
// Draws the picture into width × height (its proportions kept, centred).
void DrawProgramPicture(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);
Glib::RefPtr<Gdk::Pixbuf> MakeProgramPicture(int width, int height);
