/*
 * Runs the GoogleTest suite between creating and removing the temporary test environment.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "TestEnv.h"

int main(int argc, char** argv)
{
    testenv::Setup();
    std::setlocale(LC_ALL, "C");
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    testenv::TearDown();
    return rc;
}
