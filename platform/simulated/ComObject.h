#pragma once

#include "platform/Com.h"

#include <atomic>

namespace platform::simulated {

// The IUnknown part of the machine's COM objects: a reference count that deletes the object
// when it reaches zero, and QueryInterface for IUnknown and the object's own interface.
template <class Interface, const IID& iid = IID_IUnknown> class ComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
        if (!ppvObject)
            return E_POINTER;
        *ppvObject = nullptr;
        if (riid != IID_IUnknown && riid != iid)
            return E_NOINTERFACE;
        AddRef();
        *ppvObject = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> references_{1};
};

// Hands a new object out through an interface pointer.
template <class Object, class Interface, class... Arguments>
HRESULT handOut(Interface** out, Arguments&&... arguments) {
    if (!out)
        return E_POINTER;
    *out = new Object(std::forward<Arguments>(arguments)...);
    return S_OK;
}

} // namespace platform::simulated
