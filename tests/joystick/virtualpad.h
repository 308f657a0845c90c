/*
 * Attaches a simulated controller to SDL in the constructor, opens it, and takes it away again in
 * detach() or the destructor. The instance id is the lasting identity; the device number is looked
 * up from it when needed. Inputs are set through the open handle, and rumble requests come back
 * through a callback that notes them in public fields.
 */
#pragma once

#include <SDL.h>

// A controller on SDL's own virtual joystick driver: it arrives, moves and leaves like hardware,
// with no device needed. SDL's joystick subsystem must be running while it lives.
class VirtualPad
{
public:
    explicit VirtualPad(const char* name, int axes = 6, int buttons = 17, int hats = 1,
                        SDL_JoystickType type = SDL_JOYSTICK_TYPE_UNKNOWN, Uint16 vendor = 0, Uint16 product = 0)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = Uint16(type);
        desc.naxes = Uint16(axes);
        desc.nbuttons = Uint16(buttons);
        desc.nhats = Uint16(hats);
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = name;
        // SDL hands this pointer back in the rumble callback, so the object must stay at its
        // address; copying is deleted for that reason.
        desc.userdata = this;
        desc.Rumble = &VirtualPad::onRumble;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        m_joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        // If attaching or opening fails, the handle stays null and the id is -1; isValid() tells.
        m_instance = m_joystick ? SDL_JoystickInstanceID(m_joystick) : -1;
    }
    ~VirtualPad() { detach(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool isValid() const { return m_joystick != nullptr; }
    int instanceId() const { return m_instance; }
    // The SDL device number now; it shifts when a device before it leaves.
    int deviceIndex() const
    {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == m_instance)
                return i;
        }
        return -1;
    }

    void setButton(int button, bool pressed) { SDL_JoystickSetVirtualButton(m_joystick, button, pressed ? 1 : 0); }
    // Raw range -32768 to 32767; the cast does not clamp a value outside it.
    void setAxis(int axis, int value) { SDL_JoystickSetVirtualAxis(m_joystick, axis, Sint16(value)); }
    void setHat(int hat, int value) { SDL_JoystickSetVirtualHat(m_joystick, hat, Uint8(value)); }

    void detach()
    {
        if (!m_joystick)
            return;
        // Looked up while the device is still attached. The handle is closed and cleared next,
        // which makes a second call, such as the destructor's, return early.
        const int index = deviceIndex();
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
        if (index >= 0)
            SDL_JoystickDetachVirtual(index);
    }

    int rumbleCalls = 0;
    Uint16 lowRumble = 0;
    Uint16 highRumble = 0;

private:
    static int SDLCALL onRumble(void* userdata, Uint16 low, Uint16 high)
    {
        auto* pad = static_cast<VirtualPad*>(userdata);
        ++pad->rumbleCalls;
        pad->lowRumble = low;
        pad->highRumble = high;
        // Zero tells SDL that the rumble succeeded.
        return 0;
    }

    SDL_Joystick* m_joystick = nullptr;
    SDL_JoystickID m_instance = -1;
};
