#pragma once

// The root of every interface of a chip object: found by name, counted by references.

namespace cxaudio {

class ICxAudioBase {
public:
    // The interface of that name with one more reference, or null; the case of the name does
    // not matter.
    virtual ICxAudioBase* QueryInterface(const char* name) = 0;
    // Both return the new count.
    virtual long AddRef() = 0;
    // The last reference destroys the object.
    virtual long Release() = 0;

protected:
    // Objects go through Release only.
    ~ICxAudioBase() = default;
};

} // namespace cxaudio
