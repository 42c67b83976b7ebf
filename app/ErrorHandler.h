// The last catch for exceptions that escape a signal handler: the message goes to the error
// box and the program goes on.
#pragma once
#include <exception>
#include <string>

// The user text of an exception (what(), or a fixed text for anything else).
std::string ExceptionText(std::exception_ptr error);
// Installs the handler with Glib::add_exception_handler; call once after the toolkit starts.
void InstallExceptionHandler();
