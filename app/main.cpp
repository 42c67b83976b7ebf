// Program start: a command-line call (help, version, profiles, compare, copy) is answered
// without the toolkit. Otherwise only one instance runs; a second start brings the first one's
// window to the front and ends, and the first creates the four forms and runs the event loop
// until the main window is closed.
#include <cstring>
#include <string>

#include <gtkmm/main.h>
#include <unistd.h>

#include "app/ErrorHandler.h"
#include "app/GtkMessageBoxes.h"
#include "app/Translation.h"
#include "app/qelmainfrm.h"
#include "cli/Arguments.h"
#include "cli/CommandLine.h"
#include "fileops/dlgProgress.h"
#include "info/dlgProgInfo.h"
#include "platform/MessageChannel.h"
#include "profiles/dlgSuchProfil.h"

namespace {

std::string ProgramFolder()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    std::string path(buf, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

int main(int argc, char** argv)
{
    // The language applies to the window and to the command line alike.
    const std::string language = TakeLanguageOption(argc, argv);
    SetupTranslation(language, ProgramFolder());

    // Opened on one profile (the click on a scheduled backup's notification): an option of the
    // window, taken out before the command line looks.
    std::string startProfile;
    if (argc >= 3 && std::strcmp(argv[1], "--profile") == 0) {
        startProfile = argv[2];
        for (int i = 3; i <= argc; ++i)
            argv[i - 2] = argv[i];
        argc -= 2;
    }

    // Decided before the toolkit starts: the command line needs no display, and it neither
    // uses the single-instance channel nor writes the window's settings.
    if (IsCommandLineCall(argc, argv))
        return RunCommandLine(argc, argv);

    // Before anything is shown or touched: a running instance only gets a nudge.
    if (InstanceRunning("QELServer", "Nur einmal starten möglich!"))
        return 0;

    Gtk::Main kit(argc, argv);
    GtkMessageBoxes boxes;
    SetMessageBoxes(&boxes);
    InstallExceptionHandler();

    // The order matters: the main window creates the shared objects and the profile file's
    // path that the dialogs read.
    qelMain = new TqelMain;
    qelMain->StartProfile = startProfile;
    boxes.SetParent(qelMain);
    dlgProgramInfo = new TdlgProgramInfo;
    dlgProfile = new TdlgProfile;
    ProgressDialog = new TProgressDialog;

    Gtk::Main::run(*qelMain);

    delete ProgressDialog;
    ProgressDialog = nullptr;
    delete dlgProfile;
    dlgProfile = nullptr;
    delete dlgProgramInfo;
    dlgProgramInfo = nullptr;
    boxes.SetParent(nullptr);
    delete qelMain;
    SetMessageBoxes(nullptr);
    return 0;
}
