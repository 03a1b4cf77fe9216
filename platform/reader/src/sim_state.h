// State that the test interface shares with the library.
#ifndef QV_READER_SIM_STATE_H
#define QV_READER_SIM_STATE_H

#include "backend.h"

namespace qv::reader::sim_state {

// The readers set in code, as ports; false when none are set.
bool test_ports(std::vector<Port> &out);

void observe_enumerate(int rescan, const char *settings_path);
void observe_activate(int id, int flags, const char *settings_path, const char *calibration_path);

}  // namespace qv::reader::sim_state

#endif
