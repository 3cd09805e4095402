// SPDX-License-Identifier: MIT
// The manager's interfaces, as hosts and components see them.
//
// Threads. The library has no thread of its own: every call runs on the thread
// that makes it, plug-in code included. Three locks guard shared state:
//   - the process lock, re-entrant, one per loaded library: GetQuelmar, the work
//     of Initialize, CanFinish and Finish (plug-in calls made within them
//     included), and the clearing of the manager when its last reference goes;
//   - the listener lock, re-entrant, one per manager: the listener operations;
//   - the decoder order's lock: the saved order, while it is read, shortened or
//     replaced.
// Reference counts and the count of live adapters change only through atomic
// operations, on any thread. Other calls take none of these locks: the
// "Threads:" note at each declaration says what each may run beside. The
// component list is built by the first Initialize and emptied by the last
// Finish; the calls that read it (OpenSource, GetComponents, GetOrigin, the
// manager's own IComponentCollection) belong between the two and must not run
// beside either.
#ifndef QUELMAR_MANAGER_H
#define QUELMAR_MANAGER_H

#include "Audio.h"
#include "Component.h"
#include "Error.h"
#include "Unknown.h"

namespace quelmar {

// Receives numbered change events. The manager calls only OnChange, on the thread
// that broadcasts, with its listener lock held; it holds no reference on a
// listener, which must be removed before it ceases to exist.
struct IChangeListener : IUnknown {
    // The result is not used.
    // Threads: runs with the listener lock held. It may call the listener
    // operations (the lock is re-entrant) but must not wait for another thread
    // that uses them, which waits for this broadcast to end.
    virtual bool QUELMAR_CALL OnChange(int32_t code, void* sender) = 0;
};

// The main interface; no GUID, reached only through GetQuelmar, a component's
// Initialize, or as the sender of the manager's events.
// Threads: add-reference and release are atomic, on any thread; the release that
// destroys the manager takes the process lock to clear the process's manager.
struct IComponentManager : IUnknown {
    // Refused (false) once initialized. Null is stored as an empty text.
    // Threads: no lock; before Initialize, on one thread.
    virtual bool QUELMAR_CALL SetPluginFolder(const char* folder) = 0;
    // Calls nest: the first Initialize and the last Finish do the work.
    // Threads: a nested call only counts, without a lock. The first takes the
    // process lock for its whole work, components' Initialize included, which may
    // call the manager back on the same thread; concurrent first calls wait and
    // count, so the work is done once.
    virtual bool QUELMAR_CALL Initialize() = 0;
    // False while adapters live or a module is not ready to be unloaded.
    // Threads: asks the modules under the process lock; the count of live adapters
    // is read without it. The manager lets go of its defaults, without the lock,
    // while the modules are asked: no other thread may read or set the default
    // converter meanwhile.
    virtual bool QUELMAR_CALL CanFinish() = 0;
    // Threads: calls CanFinish first, which leaves the process lock again; a
    // nested call then only counts. The last one writes the settings and releases
    // the components and modules under the process lock: no other call that uses
    // the component list, the defaults or the settings may run beside it.
    virtual bool QUELMAR_CALL Finish() = 0;
    // Takes its own reference; a null converter fails with err::InvalidParameter.
    // Threads: no lock; not beside itself, GetDefaultConverter, an adapter's Open,
    // CanFinish or Finish.
    virtual bool QUELMAR_CALL SetDefaultConverter(IFormatConverter* converter,
                                                  IErrorObject** error) = 0;
    // Stores the default converter (may be null) with a reference for the caller.
    // Threads: no lock; may run beside itself, OpenSource and WrapSink, not beside
    // SetDefaultConverter, CanFinish or Finish.
    virtual bool QUELMAR_CALL GetDefaultConverter(IFormatConverter** out) = 0;
    // Does nothing and returns false.
    // Threads: any thread.
    virtual bool QUELMAR_CALL Reserved(void* ignored) = 0;
    // Calls OnChange(code, sender) on every listener, in registration order.
    // Threads: any thread; holds the listener lock while the listeners are called,
    // so broadcasts and listener changes of other threads wait for it to end.
    virtual bool QUELMAR_CALL Broadcast(int32_t code, void* sender) = 0;
    // Threads: any thread, under the listener lock; also from inside OnChange.
    virtual bool QUELMAR_CALL AddListener(IChangeListener* listener) = 0;
    // Threads: any thread, under the listener lock; also from inside OnChange.
    virtual bool QUELMAR_CALL RemoveListener(IChangeListener* listener) = 0;
    // Resolves path (a local file or an http/ftp URL) through the decoders in the
    // user's order. With kOpenWithAdapter in `required`, *out is an adapter's
    // IAudioStream entry delivering `format` (null: the source's own format).
    // Threads: no lock of its own; several threads may open at once, each running
    // the plug-ins' code on its own thread. Takes the decoder order's lock while
    // it reads the order; reads the component list between Initialize and Finish.
    virtual bool QUELMAR_CALL OpenSource(const char* path, const AudioFormat* format, void** out,
                                         int32_t pass, uint32_t required, uint32_t excluded,
                                         IErrorObject** error) = 0;
    // Has the factory create a sink and wraps it so that the host writes `format`;
    // on true *out holds the adapter's IAudioStream entry.
    // Threads: no lock; any thread, beside OpenSource and other WrapSink calls.
    // The adapter counts itself atomically among the live adapters.
    virtual bool QUELMAR_CALL WrapSink(ISinkFactory* factory, void** out, const AudioFormat* format,
                                       int32_t mode) = 0;
    // The table holds one reference per object; a GUID stands in it at most once.
    // Threads: the service table has no lock. Its callers serialise Register and
    // Unregister with every other call of the three.
    virtual bool QUELMAR_CALL RegisterService(const GUID* id, IUnknown* object) = 0;
    // Threads: as RegisterService.
    virtual bool QUELMAR_CALL UnregisterService(const GUID* id) = 0;
    // out may be null (a presence test); otherwise it receives the object with a
    // reference for the caller.
    // Threads: no lock; beside other QueryService calls, never beside
    // RegisterService or UnregisterService.
    virtual bool QUELMAR_CALL QueryService(const GUID* id, IUnknown** out) = 0;
    // Turns any error object into one that carries a displayable text; the caller
    // owns what *out receives.
    // Threads: no lock; any thread, at any time.
    virtual bool QUELMAR_CALL GetErrorText(IErrorObject* error, IErrorObject** out) = 0;
};

struct IHostLanguage : IUnknown {
    static constexpr GUID iid = {0xFEFB0CDF, 0xC033, 0x4BBC, {0x8A, 0x0A, 0x9F, 0x11, 0x31, 0x88, 0xDB, 0x71}};
    // Stores the language and sends kEventLanguage on every call.
    // Threads: any thread; stores atomically, then broadcasts under the listener
    // lock.
    virtual bool QUELMAR_CALL SetLanguage(uint16_t language, void* ignored) = 0;
    // Threads: any thread, without a lock.
    virtual uint16_t QUELMAR_CALL GetLanguage() = 0;
};

// The registry key below which the settings live:
// Software\<company>\<product>\Quelmar\ under the current user.
struct IRegistryLocation : IUnknown {
    static constexpr GUID iid = {0xC86F7224, 0x343C, 0x4577, {0xBF, 0x6D, 0x12, 0xFA, 0x51, 0x7A, 0x0A, 0xA2}};
    // Refused once initialized, with err::WrongCall in *error.
    // Threads: no lock; before Initialize, on one thread.
    virtual bool QUELMAR_CALL SetCompanyKey(const char* name, IErrorObject** error) = 0;
    // Valid until the next change or the manager's destruction.
    // Threads: no lock; any thread once the key is set.
    virtual const char* QUELMAR_CALL GetCompanyKey() = 0;
    // Threads: as SetCompanyKey.
    virtual bool QUELMAR_CALL SetProductKey(const char* name, IErrorObject** error) = 0;
    // Threads: as GetCompanyKey.
    virtual const char* QUELMAR_CALL GetProductKey() = 0;
};

// Three values that the host sets; each setter stores first, then sends its event.
// Threads: every operation runs on any thread, beside any other. A setter stores
// atomically, then broadcasts under the listener lock; a getter takes no lock. A
// returned text stays valid as long as the manager: every text set is kept.
struct IHostProperties : IUnknown {
    static constexpr GUID iid = {0xEE6211BD, 0x1AC2, 0x485D, {0x81, 0x46, 0xB5, 0xF4, 0xB3, 0x1A, 0xEA, 0x8B}};
    virtual bool QUELMAR_CALL SetHostText(const char* text) = 0;
    virtual const char* QUELMAR_CALL GetHostText() = 0;
    virtual bool QUELMAR_CALL SetHostNumber(int32_t value) = 0;
    virtual int32_t QUELMAR_CALL GetHostNumber() = 0;
    virtual bool QUELMAR_CALL SetHostText2(const char* text) = 0;
    virtual const char* QUELMAR_CALL GetHostText2() = 0;
};

struct IComponentOrigin : IUnknown {
    static constexpr GUID iid = {0x3CBDC896, 0xEB69, 0x4C85, {0xBB, 0xAA, 0xCE, 0xA2, 0xAD, 0x00, 0x99, 0x85}};
    // True with *out filled when component (the very pointer the component list
    // holds) is found; *out untouched otherwise.
    // Threads: no lock; reads the component list, any thread.
    virtual bool QUELMAR_CALL GetOrigin(IComponent* component, ComponentOrigin* out) = 0;
};

struct ISourceOrder : IUnknown {
    static constexpr GUID iid = {0x37F0ED8E, 0x9545, 0x477C, {0xA3, 0xED, 0xCF, 0x1D, 0x29, 0xB5, 0xE3, 0xF3}};
    // Replaces the saved decoder order with the keys of the given components. The
    // result is false in every case; do not read success from it.
    // Threads: replaces the order under the decoder order's lock, so it may run
    // beside GetComponents and OpenSource on other threads.
    virtual bool QUELMAR_CALL SetOrder(IComponent** components, int32_t count) = 0;
    // Type kTypeDecoder only: a new list, the caller owning its one reference.
    // Threads: reads and shortens the saved order under the decoder order's lock
    // and reads the component list; any thread. The list it returns only counts
    // references afterwards and may be read and released on any thread.
    virtual bool QUELMAR_CALL GetComponents(int32_t type, IComponentCollection** out) = 0;
};

}  // namespace quelmar

// The library's only export: hands out the process's manager with one reference
// for the caller, creating it on first use.
// Threads: any thread; holds the process lock for the whole call, so concurrent
// first calls create one manager, and a manager whose last reference is being
// released on another thread is never handed out.
QUELMAR_EXTERN_C bool GetQuelmar(quelmar::IComponentManager** out);
using GetQuelmarFn = bool (*)(quelmar::IComponentManager** out);

#endif
