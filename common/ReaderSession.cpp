/*
 * Routes the reader library's C callbacks, which carry no context, to a TReaderSession's handlers
 * through two file-level pointers. Enumerate and Activate make their session the calling one for
 * the length of the call, and Start makes it the scanning one. The static Log, Found and Scan
 * forward to whichever session is recorded, and answer 0 when there is none or its handler is
 * empty.
 */
#include "ReaderSession.h"

namespace {

// The session whose Enumerate or Activate call is under way, and the one
// whose scans the running reader delivers.
TReaderSession *g_calling = nullptr;
TReaderSession *g_scanning = nullptr;

// Makes a session the calling one for one library call.
class TCalling {
public:
    // The constructor saves the previous session and the destructor restores it, so when a nested
    // call returns, the callbacks go back to the session whose call is still under way.
    explicit TCalling(TReaderSession *session) : previous_(g_calling) { g_calling = session; }
    ~TCalling() { g_calling = previous_; }
    TCalling(const TCalling &) = delete;
    TCalling &operator=(const TCalling &) = delete;

private:
    TReaderSession *previous_;
};

}  // namespace

TReaderSession::~TReaderSession()
{
    if (g_calling == this)
        g_calling = nullptr;
    if (g_scanning == this)
        g_scanning = nullptr;
}

int TReaderSession::Enumerate(const char *settingsPath, int rescan)
{
    const TCalling calling(this);
    return reader_enumerate(OnLog ? &Log : nullptr, OnFound ? &Found : nullptr, settingsPath, rescan);
}

int TReaderSession::Activate(const char *calibrationPath, const char *settingsPath, int id, int flags)
{
    const TCalling calling(this);
    return reader_activate(OnLog ? &Log : nullptr, calibrationPath, settingsPath, id, flags);
}

int TReaderSession::Start()
{
    if (!OnScan)
        return reader_start(nullptr);
    g_scanning = this;
    return reader_start(&Scan);
}

int TReaderSession::Log(const char *text)
{
    return g_calling && g_calling->OnLog ? g_calling->OnLog(text) : 0;
}

int TReaderSession::Found(int id, const char *port, const reader_record *record)
{
    return g_calling && g_calling->OnFound ? g_calling->OnFound(id, port, record) : 0;
}

int TReaderSession::Scan(const uint8_t *samples, int count)
{
    return g_scanning && g_scanning->OnScan ? g_scanning->OnScan(samples, count) : 0;
}
