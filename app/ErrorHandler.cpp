/*
 * Turns an exception that escaped a signal handler into text and shows it in an error box.
 */
#include "app/ErrorHandler.h"

#include <glibmm/exception.h>
#include <glibmm/exceptionhandler.h>

#include "platform/Intl.h"
#include "platform/MessageBoxes.h"
#include "settings/OptionClass.h"

std::string ExceptionText(std::exception_ptr error)
{
    try {
        // Rethrowing recovers the type; the pointer must not be null.
        std::rethrow_exception(error);
    } catch (const Glib::Exception& e) {
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return _("Unbekannter Fehler");
    }
}

namespace {

void ShowEscapedException()
{
    const std::string text = ExceptionText(std::current_exception());
    // Without the global options object, a temporary one shows the box.
    if (Options)
        Options->ErrorBox(text);
    else
        TOptionClass().ErrorBox(text);
}

} // namespace

void InstallExceptionHandler()
{
    Glib::add_exception_handler(sigc::ptr_fun(&ShowEscapedException));
}
