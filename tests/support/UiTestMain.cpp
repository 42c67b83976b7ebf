#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <cstdio>

#include "TestEnv.h"

namespace {

// A toolkit critical means a widget was used after it went or torn down in the wrong order:
// the window still works, so only counting them makes such a fault fail a test.
int toolkitCriticals = 0;

void CountCritical(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer)
{
    ++toolkitCriticals;
    g_log_default_handler(domain, level, message, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    testenv::Setup();
    ::testing::InitGoogleTest(&argc, argv);
    Gtk::Main kit(argc, argv);
    for (const char* domain : {"Gtk", "Gdk", "GLib-GObject", "gtkmm", "glibmm"})
        g_log_set_handler(domain, G_LOG_LEVEL_CRITICAL, CountCritical, nullptr);
    int rc = RUN_ALL_TESTS();
    testenv::TearDown();
    if (toolkitCriticals > 0) {
        std::fprintf(stderr, "%d toolkit criticals (see above)\n", toolkitCriticals);
        rc = 1;
    }
    return rc;
}
