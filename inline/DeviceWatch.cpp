/*
 * Watches for serial devices being added or removed. The constructor builds a udev netlink monitor
 * filtered to the tty subsystem and puts a socket notifier on its descriptor. Read drains every
 * queued event and emits DeviceChanged at most once per batch. If any setup step fails, the
 * notifier stays null.
 */
#include "DeviceWatch.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <cstring>

TDeviceWatch::TDeviceWatch(QObject *parent) : QObject(parent)
{
    udev_ = udev_new();
    if (!udev_)
        return;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    // Any failure returns with notifier_ null, which makes Watching report false.
    if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) < 0
        || udev_monitor_enable_receiving(monitor_) < 0)
        return;
    notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TDeviceWatch::Read);
}

TDeviceWatch::~TDeviceWatch()
{
    delete notifier_;
    if (monitor_)
        udev_monitor_unref(monitor_);
    if (udev_)
        udev_unref(udev_);
}

void TDeviceWatch::Read()
{
    bool changed = false;
    // The loop reads until the monitor has no event left, so a burst of events gives one signal.
    while (udev_device *device = udev_monitor_receive_device(monitor_)) {
        const char *action = udev_device_get_action(device);
        // Other actions, such as change, do not count as a plug event.
        if (action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0))
            changed = true;
        udev_device_unref(device);
    }
    if (changed)
        Q_EMIT DeviceChanged();
}
