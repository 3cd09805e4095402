// The manager's interfaces, as hosts and components see them.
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
    virtual bool QUELMAR_CALL OnChange(int32_t code, void* sender) = 0;
};

// The main interface; no GUID, reached only through GetQuelmar, a component's
// Initialize, or as the sender of the manager's events.
struct IComponentManager : IUnknown {
    // Refused (false) once initialized. Null is stored as an empty text.
    virtual bool QUELMAR_CALL SetPluginFolder(const char* folder) = 0;
    // Calls nest: the first Initialize and the last Finish do the work.
    virtual bool QUELMAR_CALL Initialize() = 0;
    // False while adapters live or a module is not ready to be unloaded.
    virtual bool QUELMAR_CALL CanFinish() = 0;
    virtual bool QUELMAR_CALL Finish() = 0;
    // Takes its own reference; a null converter fails with err::InvalidParameter.
    virtual bool QUELMAR_CALL SetDefaultConverter(IFormatConverter* converter,
                                                  IErrorObject** error) = 0;
    // Stores the default converter (may be null) with a reference for the caller.
    virtual bool QUELMAR_CALL GetDefaultConverter(IFormatConverter** out) = 0;
    // Does nothing and returns false.
    virtual bool QUELMAR_CALL Reserved(void* ignored) = 0;
    // Calls OnChange(code, sender) on every listener, in registration order.
    virtual bool QUELMAR_CALL Broadcast(int32_t code, void* sender) = 0;
    virtual bool QUELMAR_CALL AddListener(IChangeListener* listener) = 0;
    virtual bool QUELMAR_CALL RemoveListener(IChangeListener* listener) = 0;
    // Resolves path (a local file or an http/ftp URL) through the decoders in the
    // user's order. With kOpenWithAdapter in `required`, *out is an adapter's
    // IAudioStream entry delivering `format` (null: the source's own format).
    virtual bool QUELMAR_CALL OpenSource(const char* path, const AudioFormat* format, void** out,
                                         int32_t pass, uint32_t required, uint32_t excluded,
                                         IErrorObject** error) = 0;
    // Has the factory create a sink and wraps it so that the host writes `format`;
    // on true *out holds the adapter's IAudioStream entry.
    virtual bool QUELMAR_CALL WrapSink(ISinkFactory* factory, void** out, const AudioFormat* format,
                                       int32_t mode) = 0;
    // The table holds one reference per object; a GUID stands in it at most once.
    virtual bool QUELMAR_CALL RegisterService(const GUID* id, IUnknown* object) = 0;
    virtual bool QUELMAR_CALL UnregisterService(const GUID* id) = 0;
    // out may be null (a presence test); otherwise it receives the object with a
    // reference for the caller.
    virtual bool QUELMAR_CALL QueryService(const GUID* id, IUnknown** out) = 0;
    // Turns any error object into one that carries a displayable text; the caller
    // owns what *out receives.
    virtual bool QUELMAR_CALL GetErrorText(IErrorObject* error, IErrorObject** out) = 0;
};

struct IHostLanguage : IUnknown {
    static constexpr GUID iid = {0xFEFB0CDF, 0xC033, 0x4BBC, {0x8A, 0x0A, 0x9F, 0x11, 0x31, 0x88, 0xDB, 0x71}};
    // Stores the language and sends kEventLanguage on every call.
    virtual bool QUELMAR_CALL SetLanguage(uint16_t language, void* ignored) = 0;
    virtual uint16_t QUELMAR_CALL GetLanguage() = 0;
};

// The registry key below which the settings live:
// Software\<company>\<product>\Quelmar\ under the current user.
struct IRegistryLocation : IUnknown {
    static constexpr GUID iid = {0xC86F7224, 0x343C, 0x4577, {0xBF, 0x6D, 0x12, 0xFA, 0x51, 0x7A, 0x0A, 0xA2}};
    // Refused once initialized, with err::WrongCall in *error.
    virtual bool QUELMAR_CALL SetCompanyKey(const char* name, IErrorObject** error) = 0;
    // Valid until the next change or the manager's destruction.
    virtual const char* QUELMAR_CALL GetCompanyKey() = 0;
    virtual bool QUELMAR_CALL SetProductKey(const char* name, IErrorObject** error) = 0;
    virtual const char* QUELMAR_CALL GetProductKey() = 0;
};

// Three values that the host sets; each setter stores first, then sends its event.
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
    virtual bool QUELMAR_CALL GetOrigin(IComponent* component, ComponentOrigin* out) = 0;
};

struct ISourceOrder : IUnknown {
    static constexpr GUID iid = {0x37F0ED8E, 0x9545, 0x477C, {0xA3, 0xED, 0xCF, 0x1D, 0x29, 0xB5, 0xE3, 0xF3}};
    // Replaces the saved decoder order with the keys of the given components. The
    // result is false in every case; do not read success from it.
    virtual bool QUELMAR_CALL SetOrder(IComponent** components, int32_t count) = 0;
    // Type kTypeDecoder only: a new list, the caller owning its one reference.
    virtual bool QUELMAR_CALL GetComponents(int32_t type, IComponentCollection** out) = 0;
};

}  // namespace quelmar

// The library's only export: hands out the process's manager with one reference
// for the caller, creating it on first use.
QUELMAR_EXTERN_C bool GetQuelmar(quelmar::IComponentManager** out);
using GetQuelmarFn = bool (*)(quelmar::IComponentManager** out);

#endif
