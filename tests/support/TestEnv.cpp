/*
 * Gives a test process its own temporary root and points the home, configuration, data and temp
 * variables into it. Setup must run before code that reads these variables; TearDown deletes the
 * tree, and Root and Home return empty strings until Setup has run.
 */
#include "TestEnv.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testenv {
namespace {
std::string root;
std::string home;
} // namespace

void Setup()
{
    // The old TMPDIR decides where the root goes; it is replaced further down, so a TempDir made
    // later lands in root/tmp.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelvaron-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create the test folder " + pattern);
    root = pattern;
    home = root + "/home";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(root + "/config");
    std::filesystem::create_directories(root + "/tmp");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("TEMP", (root + "/tmp").c_str(), 1);
    setenv("TMP", (root + "/tmp").c_str(), 1);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
}

void TearDown()
{
    // An empty root means Setup did not finish making one. Setting KELVARON_KEEP_TEST_DIR, to
    // whatever value, keeps the tree for inspection.
    if (root.empty() || std::getenv("KELVARON_KEEP_TEST_DIR"))
        return;
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable so they can go.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(root, ec);
}

const std::string& Root() { return root; }
const std::string& Home() { return home; }

} // namespace testenv
