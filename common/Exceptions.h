// The names by which the operator's messages identify an error that ended
// an operation ("An unhandled exception (%s, \"%s\") ...").
#pragma once

#include <QString>

#include <exception>

// A type's name as the program's source writes it.
QString DemangledTypeName(const char *mangled);
// The class of the exception (its dynamic type).
QString ExceptionClassName(const std::exception &error);
