#pragma once

struct IOUSBDevRequest;

// The opened video-control interface of one device, as a platform backend reaches it.
// Status codes are the platform's own (errno, libusb error); 0 is success.
class UVCControlInterface
{
public:
    virtual ~UVCControlInterface() = default;

    virtual int open() = 0;
    // Carries out the request and sets its wLenDone; data of a GET is written to pData.
    virtual int send(IOUSBDevRequest& request) = 0;
    virtual void close() = 0;
};
