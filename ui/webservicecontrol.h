#pragma once

// The services the web server settings dialog stops and starts again; the application object owns
// and runs them.
class WebServiceControl
{
public:
    virtual ~WebServiceControl() = default;

    // Listens on the stored address and port; on failure shows why and returns false.
    virtual bool startHttpServer() = 0;
    virtual bool stopHttpServer() = 0;
    virtual bool startObsWrapper() = 0;
    virtual bool stopObsWrapper() = 0;
    virtual bool startVMixWrapper() = 0;
    virtual bool stopVMixWrapper() = 0;
};
