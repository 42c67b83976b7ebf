/*
 * Measures two style sizes of the plain theme, multiplies them by DesignScale() and hands the
 * result to GTK as a resource style for the two widget classes.
 */
#include "app/DensityMarks.h"

#include <cmath>
#include <string>

#include <gtk/gtk.h>

#include "app/AnchorLayout.h"

namespace {

// A style property of a fresh widget of the theme, before any of ours changed it.
int ThemeSize(GtkWidget* widget, const char* property)
{
    // A new widget's reference is floating; sinking it first lets the unref below destroy the
    // widget.
    g_object_ref_sink(widget);
    gtk_widget_ensure_style(widget);
    int size = 0;
    gtk_widget_style_get(widget, property, &size, nullptr);
    g_object_unref(widget);
    return size;
}

} // namespace

void ScaleMarksToDensity()
{
    // Measured once, before the first style is parsed, so scales never pile up: 13 at 1.5 gives
    // 20, then at 2 gives 26, not 40.
    static const int indicator = ThemeSize(gtk_check_button_new(), "indicator-size");
    static const int expander = ThemeSize(gtk_tree_view_new(), "expander-size");
    static double applied = 1.0;
    const double scale = DesignScale();
    if (scale == applied)
        return;
    applied = scale;
    const auto scaled = [scale](int size) { return std::to_string(static_cast<int>(std::lround(size * scale))); };
    const std::string rc = "style \"kelvaron-density\" {\n  GtkCheckButton::indicator-size = " + scaled(indicator) +
                           "\n  GtkTreeView::expander-size = " + scaled(expander) +
                           "\n}\nclass \"GtkCheckButton\" style : application \"kelvaron-density\"\n"
                           "class \"GtkTreeView\" style : application \"kelvaron-density\"\n";
    gtk_rc_parse_string(rc.c_str());
    // Makes widgets that already exist look their styles up again.
    gtk_rc_reset_styles(gtk_settings_get_default());
}
