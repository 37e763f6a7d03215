/*
 * Wraps the system's standard accessible object for a control's client area, so that the control
 * itself reports a name and role chosen by the program. Every other question, and every question
 * about a child, goes to the system's object. AccessibleClientOf makes the system object, wraps
 * it, and hands the wrapper to LresultFromObject for the WM_GETOBJECT answer. It then drops its
 * own reference, so the wrapper lives only as long as the reader holds it.
 */
#include "backends/win32/accessible.h"

// after the system header it needs
#include <oleacc.h>

#include <atomic>

// The interface is named by __uuidof: mingw's import library takes oleacc's
// exported IID_IAccessible for a function, and hands out its code's address.

namespace buzzmote::win32 {
namespace {

// The system's object, with the name and role answered here. Everything else
// (states, place, focus, children, actions) stays the system's.
class NamedAccessible final : public IAccessible {
 public:
  // Takes over the one reference to `inner` that the caller holds; the destructor releases it.
  NamedAccessible(IAccessible* inner, std::wstring name, long role)
      : inner_(inner), name_(std::move(name)), role_(role) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    // Only these three interfaces are answered, all with this object; any other gets E_NOINTERFACE
    // even where the system's object has it.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      // Each interface handed out carries its own reference.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is decremented atomically and read into a local before the delete, so nothing of
    // the freed object is touched afterwards.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    // Type information and late binding are the system object's.
    return inner_->GetTypeInfoCount(n);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override {
    return inner_->GetTypeInfo(i, l, t);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l,
                                          DISPID* d) override {
    return inner_->GetIDsOfNames(r, n, c, l, d);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v,
                                   EXCEPINFO* e, UINT* a) override {
    return inner_->Invoke(d, r, l, f, p, v, e, a);
  }

  // IAccessible: the two answers of the program's own
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    // Only CHILDID_SELF is answered here; a question about a child element goes to the system.
    if (!Self(child)) return inner_->get_accName(child, name);
    if (!name) return E_POINTER;
    *name = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!Self(child)) return inner_->get_accRole(child, role);
    if (!role) return E_POINTER;
    // VariantInit clears the result before its type and value are written.
    VariantInit(role);
    role->vt = VT_I4;
    role->lVal = role_;
    return S_OK;
  }

  // IAccessible: the system's
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** p) override {
    // From here on every method forwards unchanged.
    return inner_->get_accParent(p);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* n) override {
    return inner_->get_accChildCount(n);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT c, IDispatch** d) override {
    return inner_->get_accChild(c, d);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT c, BSTR* v) override {
    return inner_->get_accValue(c, v);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT c, BSTR* d) override {
    return inner_->get_accDescription(c, d);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT c, VARIANT* s) override {
    return inner_->get_accState(c, s);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT c, BSTR* h) override {
    return inner_->get_accHelp(c, h);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* f, VARIANT c, long* t) override {
    return inner_->get_accHelpTopic(f, c, t);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT c, BSTR* k) override {
    return inner_->get_accKeyboardShortcut(c, k);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* f) override { return inner_->get_accFocus(f); }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* s) override {
    return inner_->get_accSelection(s);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT c, BSTR* a) override {
    return inner_->get_accDefaultAction(c, a);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long f, VARIANT c) override {
    return inner_->accSelect(f, c);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h, VARIANT c) override {
    return inner_->accLocation(x, y, w, h, c);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long n, VARIANT s, VARIANT* e) override {
    return inner_->accNavigate(n, s, e);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* c) override {
    return inner_->accHitTest(x, y, c);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT c) override {
    return inner_->accDoDefaultAction(c);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT c, BSTR n) override {
    return inner_->put_accName(c, n);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT c, BSTR v) override {
    return inner_->put_accValue(c, v);
  }

 private:
  // Private, so that only Release, at a count of zero, deletes the object.
  ~NamedAccessible() { inner_->Release(); }
  static bool Self(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

  IAccessible* inner_;
  std::wstring name_;
  long role_;
  // Starts at 1: the reference of whoever calls new.
  std::atomic<ULONG> refs_{1};
};

}  // namespace

LRESULT AccessibleClientOf(HWND control, WPARAM wParam, const std::wstring& name, long role) {
  IAccessible* system = nullptr;
  if (FAILED(CreateStdAccessibleObject(control, OBJID_CLIENT, __uuidof(IAccessible),
                                       reinterpret_cast<void**>(&system))) ||
      !system)
    return 0;
  auto* named = new NamedAccessible(system, name, role);
  // LresultFromObject takes a reference of its own when it succeeds. The Release that follows
  // drops the one from new; if the call failed, that Release deletes the wrapper, which releases
  // the system object.
  const LRESULT result = LresultFromObject(__uuidof(IAccessible), wParam, named);
  named->Release();
  // A negative result is a failure HRESULT, answered as 0.
  return result < 0 ? 0 : result;
}

}  // namespace buzzmote::win32
