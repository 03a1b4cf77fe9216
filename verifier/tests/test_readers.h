// Readers of the simulated reader library, described in code.
#pragma once

#include "reader_sim.h"

inline qv::reader_sim::TestReader Reader(const char *port, int id, uint16_t serial)
{
    qv::reader_sim::TestReader reader;
    reader.port = port;
    reader.id = id;
    reader.record = qv::reader_sim::default_record();
    reader.record.SerialNumber = serial;
    return reader;
}
