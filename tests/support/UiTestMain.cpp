#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include "TestEnv.h"

int main(int argc, char** argv)
{
    testenv::Setup();
    ::testing::InitGoogleTest(&argc, argv);
    Gtk::Main kit(argc, argv);
    int rc = RUN_ALL_TESTS();
    testenv::TearDown();
    return rc;
}
