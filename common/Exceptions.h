// The names by which the operator's messages identify an error that ended
// an operation ("An unhandled exception (%s, \"%s\") ...").
#pragma once

#include <QString>

#include <exception>

// The class of the exception as the program names it (demangled).
QString ExceptionClassName(const std::exception &error);
// The name for something thrown that is not a std::exception.
QString UnknownExceptionClassName();
