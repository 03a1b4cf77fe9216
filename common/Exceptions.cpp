/*
 * Names exceptions for operator messages by demangling the dynamic type's name with the ABI
 * demangler, and falls back to the mangled name when demangling fails.
 */
#include "Exceptions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

QString ExceptionClassName(const std::exception &error)
{
    const char *mangled = typeid(error).name();
    int status = 0;
    // The demangler returns a malloc'd buffer, which the unique_ptr frees with std::free; a null
    // result leaves the mangled name in use.
    const std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : mangled);
}

QString UnknownExceptionClassName()
{
    return QStringLiteral("unknown exception");
}
