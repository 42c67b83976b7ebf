/*
 * Lays out child widgets inside a container that has no window of its own, from rectangles and
 * sides recorded in one list. Design values are scaled once, when they are recorded; each
 * allocation then works out the real positions from the list and the current size. Aligned
 * children cut strips off a shrinking remainder, while anchored ones are placed against the whole
 * area. Both ways of removing a child end in RemoveChild, which keeps the list and GTK's parent
 * link in step.
 */
#include "app/AnchorLayout.h"

#include <algorithm>
#include <cmath>

#include <gdkmm/screen.h>

// Only denser screens change the scale: 144 dpi gives 1.5, while 96.2 stays below the threshold
// and gives exactly 1. An unset resolution arrives as -1 and also gives 1.
double DesignScale()
{
    Glib::RefPtr<Gdk::Screen> screen = Gdk::Screen::get_default();
    const double dpi = screen ? screen->get_resolution() : -1;
    return dpi > 96.5 ? dpi / 96.0 : 1.0;
}

AnchorLayout::AnchorLayout(int designWidth, int designHeight)
    // A type of its own, so that GTK calls the overridden handlers (remove among them).
    : Glib::ObjectBase("KelvaronAnchorLayout"), scale_(DesignScale())
{
    // Scaled reads scale_, so these two are set in the body, after the initializer list has filled
    // it.
    designWidth_ = Scaled(designWidth);
    designHeight_ = Scaled(designHeight);
    set_flags(Gtk::NO_WINDOW);
    // The slot belongs to the class of this container's own type, so each construction writes the
    // same pointer again.
    GTK_CONTAINER_CLASS(G_OBJECT_GET_CLASS(gobj()))->remove = &AnchorLayout::RemoveFromClass;
    set_redraw_on_allocate(false);
}

AnchorLayout::~AnchorLayout() = default;

int AnchorLayout::Scaled(int designValue) const
{
    // A negative value means "the child's own size" and must pass unscaled; 10 at scale 1.5
    // becomes 15.
    return designValue < 0 ? designValue : static_cast<int>(std::lround(designValue * scale_));
}

AnchorLayout::Child* AnchorLayout::Find(const Gtk::Widget& widget)
{
    for (Child& c : children_)
        if (c.widget == &widget)
            return &c;
    return nullptr;
}

const AnchorLayout::Child* AnchorLayout::Find(const Gtk::Widget& widget) const
{
    for (const Child& c : children_)
        if (c.widget == &widget)
            return &c;
    return nullptr;
}

void AnchorLayout::Put(Gtk::Widget& child, int x, int y, int width, int height, unsigned anchors,
                       bool autoSize)
{
    children_.push_back({&child, child.gobj(), Align::None, Scaled(x), Scaled(y), Scaled(width),
                         Scaled(height), anchors, autoSize});
    child.set_parent(*this);
}

void AnchorLayout::PutAligned(Gtk::Widget& child, Align align, int size)
{
    // The size goes into both fields, so the layout can read the height for Top and Bottom and the
    // width for Left and Right.
    children_.push_back({&child, child.gobj(), align, 0, 0, Scaled(size), Scaled(size), 0, false});
    child.set_parent(*this);
}

void AnchorLayout::SetAlignedSize(Gtk::Widget& child, int size)
{
    Child* c = Find(child);
    if (!c || (c->width == size && c->height == size))
        return;
    // Both fields stay equal because AlignedSize reads only the width.
    c->width = c->height = size;
    queue_resize();
}

int AnchorLayout::AlignedSize(const Gtk::Widget& child) const
{
    const Child* c = Find(child);
    return c ? c->width : 0;
}

void AnchorLayout::on_size_request(Gtk::Requisition* requisition)
{
    // Children must know their own size before they are allocated. The container itself asks
    // for nothing, so that the window can be made smaller than its design, as designed windows can.
    for (Child& c : children_)
        if (c.widget->is_visible())
            c.widget->size_request();
    requisition->width = 0;
    requisition->height = 0;
}

void AnchorLayout::on_size_allocate(Gtk::Allocation& allocation)
{
    set_allocation(allocation);
    const int ox = allocation.get_x();
    const int oy = allocation.get_y();
    // The remainder is counted from the container's corner; place adds ox and oy, since without a
    // window of its own the children's coordinates are those of the parent's window.
    int remX = 0, remY = 0, remW = allocation.get_width(), remH = allocation.get_height();

    auto place = [&](Gtk::Widget* w, int x, int y, int width, int height) {
        // Shrinking can bring a size to zero or below, so every child gets at least one pixel each
        // way.
        Gtk::Allocation a(ox + x, oy + y, std::max(width, 1), std::max(height, 1));
        w->size_allocate(a);
    };

    // Aligned children take their sides in a fixed order of kinds, then the client gets the rest.
    for (Align kind : {Align::Top, Align::Bottom, Align::Left, Align::Right}) {
        // One pass per kind: a Left child added before a Top child still starts below it.
        for (Child& c : children_) {
            if (c.align != kind || !c.widget->is_visible())
                continue;
            switch (kind) {
            case Align::Top: {
                // Takes no more than is left: a height of 30 with 20 remaining gives 20, and the
                // next one gets 0, which place raises to 1.
                int h = std::min(c.height, std::max(remH, 0));
                place(c.widget, remX, remY, remW, h);
                remY += h;
                remH -= h;
                break;
            }
            case Align::Bottom: {
                int h = std::min(c.height, std::max(remH, 0));
                // Measured from the lower end of the remainder: in a height of 300 with 30 taken
                // at the top, a strip of 20 starts at 30 + 270 - 20 = 280.
                place(c.widget, remX, remY + remH - h, remW, h);
                remH -= h;
                break;
            }
            case Align::Left: {
                int w = std::min(c.width, std::max(remW, 0));
                place(c.widget, remX, remY, w, remH);
                remX += w;
                remW -= w;
                break;
            }
            case Align::Right: {
                int w = std::min(c.width, std::max(remW, 0));
                place(c.widget, remX + remW - w, remY, w, remH);
                remW -= w;
                break;
            }
            default:
                break;
            }
        }
    }
    // The remainder is not reduced here, so several Client children would share the same
    // rectangle.
    for (Child& c : children_)
        if (c.align == Align::Client && c.widget->is_visible())
            place(c.widget, remX, remY, remW, remH);

    // Anchored children keep their distance to the edges they are anchored to.
    const int dx = allocation.get_width() - designWidth_;
    const int dy = allocation.get_height() - designHeight_;
    for (Child& c : children_) {
        if (c.align != Align::None || !c.widget->is_visible())
            continue;
        GtkRequisition req;
        gtk_widget_get_child_requisition(c.widget->gobj(), &req);
        int w = c.width < 0 ? req.width : c.width;
        int h = c.height < 0 ? req.height : c.height;
        if (c.autoSize) {
            w = std::max(w, req.width);
            h = std::max(h, req.height);
        }
        // The designed right and bottom edges are reckoned from these, before autoSize growth.
        // Anchored right only, a child at x 300, width 80, that asks for 100 with dx 50 gets x =
        // 300 + 80 + 50 - 100 = 330: it grows to the left and its right edge stays at 430.
        const int designW = c.width < 0 ? w : c.width;
        const int designH = c.height < 0 ? h : c.height;
        int x = c.x, y = c.y;
        // Anchored on both sides the child stretches and x stays; with neither anchor it behaves
        // as if anchored left.
        if ((c.anchors & akLeft) && (c.anchors & akRight))
            w += dx;
        else if (c.anchors & akRight)
            x = c.x + designW + dx - w;
        if ((c.anchors & akTop) && (c.anchors & akBottom))
            h += dy;
        else if (c.anchors & akBottom)
            y = c.y + designH + dy - h;
        place(c.widget, x, y, w, h);
    }
}

void AnchorLayout::on_add(Gtk::Widget* child)
{
    // Children added through GTK's plain add sit in the top left corner at their own size.
    Put(*child, 0, 0, -1, -1);
}

void AnchorLayout::on_remove(Gtk::Widget* child)
{
    if (child)
        RemoveChild(child->gobj());
}

void AnchorLayout::RemoveChild(GtkWidget* child)
{
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const Child& c) { return c.gtk == child; });
    if (it == children_.end())
        return;
    // Visibility is read first, because unparenting may drop the last reference to the widget. A
    // hidden child took no room, so its removal needs no new layout.
    const bool wasVisible = gtk_widget_get_visible(child);
    children_.erase(it);
    gtk_widget_unparent(child);
    if (wasVisible)
        queue_resize();
}

// A member widget that is destroyed before its container has already lost its C++ wrapper
// when GTK asks the container to let it go, so the C++ on_remove never sees it. The class's
// remove goes straight to the C widget instead.
void AnchorLayout::RemoveFromClass(GtkContainer* container, GtkWidget* child)
{
    // The wrapper can be null or of another type; the cast then gives null and nothing is done.
    auto* base = Glib::ObjectBase::_get_current_wrapper(reinterpret_cast<GObject*>(container));
    if (auto* self = dynamic_cast<AnchorLayout*>(base))
        self->RemoveChild(child);
}

void AnchorLayout::forall_vfunc(gboolean, GtkCallback callback, gpointer data)
{
    // The callback may remove children (on destruction), so walk a copy.
    std::vector<GtkWidget*> widgets;
    widgets.reserve(children_.size());
    for (const Child& c : children_)
        widgets.push_back(c.gtk);
    for (GtkWidget* w : widgets)
        callback(w, data);
}

GType AnchorLayout::child_type_vfunc() const
{
    return Gtk::Widget::get_base_type();
}
