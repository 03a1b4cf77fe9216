// The boundary of the C interface: nothing may unwind through it. Every
// allocation in the core throws std::bad_alloc instead of ending the process
// (arrays.h); an export runs its work through guard_export and reports the
// failure as TESSERA_OUT_OF_MEMORY, -1 or null, so the host program always
// keeps running.
#pragma once

namespace kestrel {

// Runs `body` and turns any exception into `fallback`.
template <typename Result, typename Body>
Result guard_export(Result fallback, Body &&body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

template <typename Body>
void guard_export_void(Body &&body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace kestrel
