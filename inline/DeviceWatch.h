// Tells when a reader may have been plugged in or pulled out: the kernel's
// device events of serial-port devices (the readers' USB serial interfaces
// among them), through libudev, on the thread that made the watch.
#pragma once

#include <QObject>

class QSocketNotifier;
struct udev;
struct udev_monitor;

class TDeviceWatch : public QObject {
    Q_OBJECT
public:
    explicit TDeviceWatch(QObject *parent = nullptr);
    ~TDeviceWatch() override;
    // False when the device events cannot be had (no udev): the operator
    // then uses Detect Reader.
    bool Watching() const { return notifier_ != nullptr; }

Q_SIGNALS:
    // A device was added or removed.
    void DeviceChanged();

private:
    void Read();

    udev *udev_ = nullptr;
    udev_monitor *monitor_ = nullptr;
    QSocketNotifier *notifier_ = nullptr;
};
