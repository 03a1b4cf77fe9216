#pragma once

#include "script_internal.h"

namespace qvscript::detail {

// The script type a type name stands for (upper-case name); false when the
// name is no type of the language.
bool type_from_name(const std::string &up, Kind &kind);

CompileResult compile_source(std::string_view source, const UnitHandler &on_uses);

}  // namespace qvscript::detail
