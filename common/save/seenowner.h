// Inside qvsave: the owner of a file or folder as the trust rule and the
// save routine see it (the real one, unless a test fakes it).
#pragma once

#include <string>

namespace qvsave::detail {
unsigned SeenOwner(const std::string &path, unsigned owner);
}
