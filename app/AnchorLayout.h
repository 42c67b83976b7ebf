// A container that places its children the way the window was designed: each child either
// keeps a designed rectangle and follows the edges it is anchored to, or is aligned to one
// side of the container (top, bottom, left, right) or fills what the aligned ones leave.
// GTK's boxes cannot express "this button keeps 10 pixels to the right edge", hence this.
#pragma once
#include <vector>

#include <gtkmm/container.h>

enum Anchors : unsigned {
    akLeft = 1,
    akTop = 2,
    akRight = 4,
    akBottom = 8,
};

enum class Align { None, Top, Bottom, Left, Right, Client };

// Designs are made for 96 pixels per inch; on a denser screen every designed position and size
// grows by this factor (1 at 96 or when the screen does not tell).
double DesignScale();

class AnchorLayout : public Gtk::Container {
public:
    // The size the designed positions refer to; anchored children keep their distance to
    // the edges they are anchored to when the container is larger or smaller. Designed
    // values are given for 96 pixels per inch and scaled by DesignScale().
    AnchorLayout(int designWidth, int designHeight);
    ~AnchorLayout() override;

    // A child at a designed rectangle. A width or height below 0 takes the child's own size;
    // with autoSize the child is never made smaller than it asks to be (labels whose text grows).
    void Put(Gtk::Widget& child, int x, int y, int width, int height,
             unsigned anchors = akLeft | akTop, bool autoSize = false);
    // A child aligned to a side: size is its height (Top, Bottom) or width (Left, Right);
    // Client fills the rest. Aligned children are placed in the order they were added.
    void PutAligned(Gtk::Widget& child, Align align, int size = 0);
    // Changes the size of an aligned child (the width of a left half, for example), in
    // pixels of the screen (not scaled).
    void SetAlignedSize(Gtk::Widget& child, int size);
    int AlignedSize(const Gtk::Widget& child) const;

protected:
    void on_size_request(Gtk::Requisition* requisition) override;
    void on_size_allocate(Gtk::Allocation& allocation) override;
    void on_add(Gtk::Widget* child) override;
    void on_remove(Gtk::Widget* child) override;
    void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
    GType child_type_vfunc() const override;

private:
    struct Child {
        Gtk::Widget* widget;
        GtkWidget* gtk; // outlives the C++ wrapper while a member widget is destroyed
        Align align;
        int x, y, width, height; // designed rectangle (None) or size (aligned)
        unsigned anchors;
        bool autoSize;
    };
    void RemoveChild(GtkWidget* child);
    static void RemoveFromClass(GtkContainer* container, GtkWidget* child);
    Child* Find(const Gtk::Widget& widget);
    const Child* Find(const Gtk::Widget& widget) const;

    int Scaled(int designValue) const;

    double scale_;
    int designWidth_;
    int designHeight_;
    std::vector<Child> children_;
};
