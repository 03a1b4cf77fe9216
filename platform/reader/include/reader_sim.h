// The simulated reader as tests and tools drive it (C++ only).
//
// Readers come from, in this order of precedence:
//   1. readers set in code with set_test_readers() (their scans come from the
//      test queue below);
//   2. the ini file named by the environment variable QV_READER_SIM;
//   3. the "Reader.ini" path given to reader_enumerate / reader_activate;
//   4. when that file does not exist, one built-in simulated reader suited to
//      the program (the inline verifier gets an inline reader, the pharmacode
//      verifier a Pharmacode reader, every other program a verifier reader).
//
// Reader.ini: one section per port, in file order. Keys (case-insensitive;
// numbers in decimal, or hexadecimal with "0x" or "$"):
//   Port          port name (default: the section name)
//   State         ok | inactive | unknown | inuse | norecord | a negative id
//   NeedsRescan   1: answers without a record unless enumeration rescans
//   Family, Id    the id is Family x 256 + the port's index unless Id is given
//   Scenario      verifier | fast | inline | pharmacode | replay | queue | none
//   record        SerialNumber FirmwareVers ProgChecksum BootCheckSum Resolution
//                 Wavelength SizeOfSample NumOfSamples ReaderType MotivePower
//                 admin admax CertifiedOn CertifiedBy
//   Calibration   none | good | expired | faulty | ambient (then calmin, calmax,
//                 lastcal override single values)
//   RawOffset, RawGain    raw sample = offset + gain x reflectance (8-bit)
//   ActivateResult StartResult InfoResult CalibResult   forced results
//   GetScan (1/0), GetScanTimeout (ms), ScanInterval (ms), ScanCount, Split
//   AutoScans     scans it makes on its own for reader_poll (-1 without end;
//                 0, the verifier scenario's default: only when asked)
//   symbol        Symbology Data XDim (um) Row QuietLeft QuietRight (modules)
//                 Dark Light Surround BarGain (um) Noise Seed Direction
//                 (forward | reverse | alternate) Negative SpeedVariation
//                 SpeedPeriod Position (samples) Jitter (samples)
//                 Defects (position:width:reflectance, ...; um from the symbol's left edge)
//   fast          OnScans OffScans
//   inline        the scan line lies across the web: LabelLength GapLength (mm
//                 along the web), LabelOffset (mm from the label's leading edge
//                 to the symbol's bars; -1 centred) Gap (the liner's
//                 reflectance) BeltSpeed (mm/s) ScanRate (scans/s) Increment
//                 (added to the data's last number per label)
//   replay        ReplayFile Loop
#ifndef QV_READER_SIM_H
#define QV_READER_SIM_H

#include "reader.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#if defined(READER_BUILDING)
#define READER_SIM_API __attribute__((visibility("default")))
#else
#define READER_SIM_API
#endif

namespace qv::reader_sim {

// One thing a reader delivers.
struct ScanEvent {
    std::vector<uint8_t> samples;  // a scan (at most READER_MAX_SAMPLES are delivered)
    int callback_code = 0;         // with no samples: the code the scan callback gets (-1, -2, ...)
    int result = 0;                // what reader_getscan answers (0: taken); with no samples
                                   // and callback_code 0 the callback is not called at all
};

// A reader described in code; its scans come from the test queue.
struct TestReader {
    std::string port = "TEST1";
    int id = 0x100;              // below 0: an unusable port answering with that code
    bool has_record = true;      // false: the port answers without a record
    reader_record record{};      // default_record() unless set
    bool getscan_available = true;
    int getscan_timeout_ms = 0;  // how long reader_getscan waits for a queued scan
    int activate_result = 0;
    int start_result = 0;
    int info_result = 0;
    int calib_result = 0;
    std::size_t split = 0;       // deliver scans in pieces of this many samples (fault tests)
    READER_SIM_API TestReader();
};

// An uncalibrated CCD reader record: 2048 samples of 25 um, 100 um spot.
READER_SIM_API reader_record default_record();

READER_SIM_API void set_test_readers(const std::vector<TestReader> &readers);
READER_SIM_API void clear_test_readers();

// The test queue, shared by every test reader and by Scenario=queue readers.
READER_SIM_API void push_scan(const std::vector<uint8_t> &samples);
READER_SIM_API void push_event(const ScanEvent &event);
READER_SIM_API std::size_t queued_events();
READER_SIM_API void clear_queue();

// What the programs last passed to the library.
struct Observed {
    int rescan = -1;
    int flags = -1;
    int id = 0;
    std::string settings_path;
    std::string calibration_path;
};
READER_SIM_API Observed observed();

// Replay files: one scan a line of decimal samples (blanks or commas between
// them), '#' starts a comment line.
// The scans of a file, held flat: a file of one-sample lines has as many
// scans as samples, and a container per scan would cost many times the file.
struct ReplayScans {
    std::vector<uint8_t> samples;   // every scan's samples, one scan after another
    std::vector<uint16_t> lengths;  // each scan's count of samples (1 to READER_MAX_SAMPLES)
};
// Throws std::runtime_error.
READER_SIM_API ReplayScans read_replay_file(const std::string &path);
READER_SIM_API void write_replay_scan(std::ostream &out, const std::vector<uint8_t> &samples);

}  // namespace qv::reader_sim

#endif
